# Reads an index file of the engine with an independent reader.
#
#   index_cross.pl <outcome> <dir> <file> <type> <tag> [<key>]
#
# Lists the keys of the file (of the tag, "-" for single-order files) in
# order as "key record" lines, numeric keys with two decimals (type "P":
# the packed decimal keys of ".mdx" files, unpacked here); with a key,
# ends with "FIND key record" for its first record. The outcome goes to
# <dir>/<outcome>.txt; a line "OK" ends a good run.
#
# Traits of this reader worked round here:
#   - it is known to yield phantom items from the unused slot of ".ntx"
#     branch pages (the one that carries only the rightmost child): an item
#     without a record number is no key and is skipped;
#   - it refuses ".ntx" headers of tags with a FOR condition (signature 7),
#     so the tests give it none.
use strict;
use warnings;
use XBase::Index;

my ($outcome, $dir, $file, $type, $tag, $find) = @ARGV;
my @out;

sub open_index {
    my %options = ('type' => ($type eq 'P' ? 'C' : $type));
    $options{'tag'} = $tag if $tag ne '-';
    # Opened for writing too: the reader does not open a file asked for read only.
    my $index = XBase::Index->new("$dir/$file", %options)
        or die "cannot open $file: " . XBase::Index->errstr;
    return $index;
}

sub shown {
    my ($key) = @_;
    if ($type eq 'P') {
        my ($exponent, $count, @bytes) = unpack 'CCC10', $key;
        my $digits = join '', map { sprintf '%02x', $_ } @bytes[0 .. (($count >> 3) & 15) - 1];
        $key = ($digits eq '' ? 0 : $digits) * 10**($exponent - 52 - length $digits);
        $key = -$key if $count & 0x80;
    }
    $key =~ s/\s+$//;
    $key = sprintf('%.2f', $key) if $type eq 'N' || $type eq 'P';
    return $key;
}

eval {
    my $index = open_index();
    $index->prepare_select;
    while (my ($key, $record) = $index->fetch) {
        next unless defined $record && $record > 0;
        push @out, shown($key) . " $record";
    }
    if (defined $find) {
        $index = open_index();
        $index->prepare_select_eq($find);
        my ($key, $record) = $index->fetch;
        push @out, 'FIND ' . shown($key) . " $record";
    }
    push @out, 'OK';
    1;
} or push @out, "FAILED: $@";

open(my $fh, '>', "$dir/$outcome.txt.part") or die;
print $fh join("\n", @out), "\n";
close $fh;
rename("$dir/$outcome.txt.part", "$dir/$outcome.txt");
