#!/usr/bin/perl
# Writes a typical script of N lines (default 1,000,000) to
# stdout: about 10% indented comments, 5% blank lines, the rest commands of
# one to eight words, some indented. The same N always gives the same bytes.
use strict;
use warnings;

my $lines = shift // 1_000_000;
my @commands = qw(echo cd ls cp mv rm mkdir set export run build test install grep sed make);
my @words = qw(-l -r --force out src/main.c a.txt b.txt $HOME /tmp/x 42 "quoted" release
               debug --verbose *.o build/ install/bin x=1 Value CamelCase);

my $seed = 12345;
sub next_random {    # a small LCG, so the output is the same on every perl
  $seed = ($seed * 1103515245 + 12345) % 2147483648;
  return $seed / 2147483648;
}
sub pick { return $_[int(next_random() * @_)] }

binmode STDOUT;
for (1 .. $lines) {
  my $roll = next_random();
  if ($roll < 0.10) {
    print " " x int(next_random() * 5), "# ", join(" ", map { pick(@words) } 1 .. 4), "\n";
  } elsif ($roll < 0.15) {
    print "\n";
  } else {
    my $indent = next_random() < 0.3 ? "  " : "";
    my @line = (pick(@commands), map { pick(@words) } 2 .. 1 + int(next_random() * 8));
    print $indent, join(" ", @line), "\n";
  }
}
