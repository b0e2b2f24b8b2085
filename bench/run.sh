#!/bin/bash
# Times script_parser against tr, cat and a perl one-liner that does the same
# job, on a generated typical script, and measures its peak memory on one
# 256 MiB line. Prints ratios (tool time / other time): the machine may be
# shared and noisy, so the commands run side by side, round after round, and
# each time is the median of its rounds.
#
# Usage: bench/run.sh [path/to/script_parser] [rounds]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/script_parser}
rounds=${2:-9}
work=${BENCH_DIR:-$here/out}
mkdir -p "$work"
[ -x "$tool" ] || { echo "bench: build the tool first (cmake --workflow --preset release)" >&2; exit 1; }

script=$work/typical.script
[ -s "$script" ] || perl "$here/make_script.pl" 1000000 > "$script"

# The same job in perl: comment lines back, command word, pieces line.
perl_job='$nl = chomp; s/\r\z// if $nl;
  if (/^ *#/ && !/\r/) { print "$_\n"; next }
  print "$1\n" if !/\r/ && /^ *([a-z]+)/;
  ($p = $_) =~ tr/ /+/; $p .= "+" if length && !/ \z/; print "$p\n"'

declare -A command=(
  [script_parser]="'$tool' '$script' > '$work/out.tool'"
  [tr]="tr ' ' + < '$script' > '$work/out.tr'"
  [cat]="cat '$script' > '$work/out.cat'"
  [perl]="perl -ne '$perl_job' '$script' > '$work/out.perl'"
)
names=(script_parser tr cat perl)

declare -A times
for ((round = 0; round < rounds; round++)); do
  for name in "${names[@]}"; do
    start=$EPOCHREALTIME
    eval "${command[$name]}"
    end=$EPOCHREALTIME
    times[$name]+="$(perl -e "print $end - $start") "
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

if ! cmp -s "$work/out.tool" "$work/out.perl"; then
  echo "bench: script_parser and perl outputs differ" >&2
  exit 1
fi

size=$(stat -c %s "$script")
lines=$(wc -l < "$script")
echo "typical script: $lines lines, $size bytes, median of $rounds rounds"
tool_time=$(median "${times[script_parser]}")
for name in tr cat perl; do
  other=$(median "${times[$name]}")
  printf '  script_parser / %-4s %6.2f   (%.3f s vs %.3f s)\n' "$name" \
    "$(perl -e "print $tool_time / $other")" "$tool_time" "$other"
done

# Peak memory on one long line: words and spaces, 256 MiB, no final LF.
if [ -x /usr/bin/time ]; then
  long=$work/long_line.script
  [ -s "$long" ] || perl -e 'print "word " x (256 * 1024 * 1024 / 5)' > "$long"
  long_size=$(stat -c %s "$long")
  peak_kib=$( { /usr/bin/time -f %M "$tool" "$long" > /dev/null; } 2>&1 )
  echo "one line of $long_size bytes: peak RSS $((peak_kib / 1024)) MiB" \
       "($(perl -e "printf '%.2f', $peak_kib * 1024 / $long_size") x the line)"
else
  echo "peak memory: skipped, GNU time missing (scripts/bootstrap time)"
fi
