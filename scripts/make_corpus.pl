#!/usr/bin/perl
# Prints a corpus of real scripts, made from the files this machine's Debian
# packages installed, for bench/run.sh and the tests: every regular file of
# KIND under the folders given (by default /usr and /etc), whole, in path
# order, until LIMIT bytes are out.
#   shell    files whose first line is #!, then sh, bash or dash
#   modules  CMake, Perl and Python modules (*.cmake, *.pm, *.py)
# On stderr: how many files, from how many packages' folders.
# Usage: make_corpus.pl KIND LIMIT [FOLDER...]
use strict;
use warnings;
use File::Find;

my ($kind, $limit, @folders) = @ARGV;
die "usage: make_corpus.pl shell|modules LIMIT [FOLDER...]\n"
  unless defined $limit && $kind =~ /^(shell|modules)$/;
@folders = qw(/usr /etc) unless @folders;

my @files;
find({ no_chdir => 1, wanted => sub {
  return unless -f $_ && !-l $_ && -s _ && -s _ < 1 << 20;
  if ($kind eq 'modules') {
    push @files, $_ if /\.(cmake|pm|py)$/;
    return;
  }
  open(my $in, '<:raw', $_) or return;
  my $first = <$in> // '';
  push @files, $_ if $first =~ m{^#! *(/usr)?/bin/(env +)?(ba|da)?sh( |\r?\n)};
} }, grep { -d } @folders);

my ($size, $count) = (0, 0);
binmode STDOUT;
for my $file (sort @files) {
  last if $size >= $limit;
  open(my $in, '<:raw', $file) or next;
  local $/;
  my $bytes = <$in> // '';
  # Each file ends its last line, so that files do not run together.
  $bytes .= "\n" if length $bytes && substr($bytes, -1) ne "\n";
  print $bytes;
  $size += length $bytes;
  $count++;
}
print STDERR "$kind: $count files, $size bytes\n";
