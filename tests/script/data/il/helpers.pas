const Helper = 1;
begin
end.