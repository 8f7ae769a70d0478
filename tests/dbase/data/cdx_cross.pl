# Cross-check of compound index files with an independent reader.
#
#   read   <dir>: lists the keys of the tags of <dir>/t.cdx in stored order
#                 and looks one key up
#   change <dir>: inserts the key of the last record into tag NAME of
#                 <dir>/c.cdx and deletes the key of record 1
#   fill <dir> <file> <first> <last>: inserts the keys of records first to
#                 last ("K" and the record number in four digits) into tag
#                 NAME of <dir>/<file>, one at a time as a writer adds them
#   list <dir> <file> <tag>: lists the keys of a character tag in stored
#                 order as "key record" lines
#   table <dir> <file>: reads every record of a table whose field NUM holds
#                 the record number; answers "RECORDS n"
#   names <dir> <file>: lists every record the table's header counts as
#                 "n NAME" (deleted ones "n * NAME"), trailing blanks cut
# The outcome goes to <dir>/<mode>.txt; a line "OK" ends a good run.
use strict;
use warnings;
use XBase;
use XBase::Index;

my ($mode, $dir) = @ARGV;
my @out;

sub tag {
    my ($file, $name, $type) = @_;
    # Opened for writing too: the reader does not open a file asked for read only.
    my $index = XBase::Index->new("$dir/$file", 'tag' => $name, 'type' => $type)
        or die "cannot open tag $name: " . XBase::Index->errstr;
    return $index;
}

eval {
    if ($mode eq 'read') {
        # DNAME is descending: its keys are stored ascending all the same.
        for my $kind (['NAME', 'C'], ['SUM', 'N'], ['DNAME', 'C']) {
            my $index = tag('t.cdx', @$kind);
            $index->prepare_select;
            while (my ($key, $record) = $index->fetch) {
                $key =~ s/\s+$//;
                $key = sprintf('%.2f', $key) if $kind->[1] eq 'N';
                push @out, "$kind->[0] $key $record";
            }
        }
        my $index = tag('t.cdx', 'NAME', 'C');
        $index->prepare_select_eq('K0150');
        my ($key, $record) = $index->fetch;
        $key =~ s/\s+$//;
        push @out, "FIND $key $record";
    } elsif ($mode eq 'change') {
        my $index = tag('c.cdx', 'NAME', 'C');
        # The writer answers nothing useful for an insert: look the key up.
        $index->insert('K0009', 9);
        $index = tag('c.cdx', 'NAME', 'C');
        $index->prepare_select_eq('K0009');
        my ($key, $record) = $index->fetch;
        die "the inserted key is not there" unless defined $record && $record == 9;
        $index = tag('c.cdx', 'NAME', 'C');
        $index->delete('K0001', 1) or die "delete refused";
    } elsif ($mode eq 'fill') {
        for my $record ($ARGV[3] .. $ARGV[4]) {
            my $index = tag($ARGV[2], 'NAME', 'C');
            $index->insert(sprintf('K%04d', $record), $record);
        }
    } elsif ($mode eq 'list') {
        my $index = tag($ARGV[2], $ARGV[3], 'C');
        $index->prepare_select;
        while (my ($key, $record) = $index->fetch) {
            $key =~ s/\s+$//;
            push @out, "$key $record";
        }
    } elsif ($mode eq 'table') {
        my $table = XBase->new("$dir/$ARGV[2]") or die "cannot open $ARGV[2]: " . XBase->errstr;
        for my $i (0 .. $table->last_record) {
            my ($deleted, $num) = $table->get_record($i, 'NUM');
            die "record $i holds $num" unless defined $num && $num == $i + 1;
        }
        push @out, 'RECORDS ' . ($table->last_record + 1);
        $table->close;
    } elsif ($mode eq 'names') {
        my $table = XBase->new("$dir/$ARGV[2]") or die "cannot open $ARGV[2]: " . XBase->errstr;
        for my $i (0 .. $table->last_record) {
            my ($deleted, $name) = $table->get_record($i, 'NAME');
            die "record $i unreadable" unless defined $deleted;
            $name =~ s/\s+$//;
            push @out, ($i + 1) . ($deleted ? ' * ' : ' ') . $name;
        }
        $table->close;
    } else {
        die "unknown mode $mode";
    }
    push @out, 'OK';
    1;
} or push @out, "FAILED: $@";

open(my $fh, '>', "$dir/$mode.txt.part") or die;
print $fh join("\n", @out), "\n";
close $fh;
rename("$dir/$mode.txt.part", "$dir/$mode.txt");
