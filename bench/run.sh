#!/bin/bash
# Measures script_parser and prints its figures beside its targets:
#  - a typical script of 1,000,000 lines: time against tr, cat and a perl
#    one-liner doing the same job (target: at most 0.7 x tr);
#  - a 1 KB script, where start-up is nearly all: time against cat
#    (target: at most 1.1 x cat);
#  - instructions a line on the typical script's first 100,000 lines,
#    start-up included, where valgrind is installed (target: at most 120);
#  - instructions a line on x86-64, aarch64 and s390x, counted under
#    qemu-user where it and the cross compilers are installed (target:
#    aarch64 at most 110);
#  - peak memory on one 256 MiB line (target: at most 1.05 x the line + 8 MiB).
# The machine may be shared and noisy, so times are ratios of commands run
# side by side, alternating round after round, each the median of its rounds.
# Every command writes to a fresh file (the old one is removed untimed).
#
# Usage: bench/run.sh [path/to/script_parser] [rounds] [small-script rounds]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../build/release/script_parser}
rounds=${2:-11}
small_rounds=${3:-300}
work=${BENCH_DIR:-$here/out}
mkdir -p "$work"
[ -x "$tool" ] || { echo "bench: build the tool first (cmake --workflow --preset release)" >&2; exit 1; }

script=$work/typical.script
[ -s "$script" ] || perl "$here/make_script.pl" 1000000 > "$script"
# The first whole lines of it, up to 1 KB.
small=$work/small.script
[ -s "$small" ] || head -c 1100 "$script" | head -n -1 > "$small"

# The same job in perl: comment lines back, command word, pieces line.
perl_job='$nl = chomp; s/\r\z// if $nl;
  if (/^ *#/ && !/\r/) { print "$_\n"; next }
  print "$1\n" if !/\r/ && /^ *([a-z]+)/;
  ($p = $_) =~ tr/ /+/; $p .= "+" if length && !/ \z/; print "$p\n"'

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { perl -e "printf '%.2f', $1 / $2"; }
verdict() { perl -e "print $1 <= $2 ? 'met' : 'NOT met'"; }

# times NAME... : runs command[NAME] for each NAME, `rounds` times over,
# alternating, and sets median_us[NAME] to its median time in microseconds.
declare -A command median_us
times() {
  local -A taken=()
  local round name start end
  for ((round = 0; round < rounds_now; round++)); do
    for name in "$@"; do
      rm -f "$work/out.$name"
      start=$EPOCHREALTIME
      eval "${command[$name]}" > "$work/out.$name"
      end=$EPOCHREALTIME
      taken[$name]+="$((${end/./} - ${start/./})) "
    done
  done
  for name in "$@"; do median_us[$name]=$(median "${taken[$name]}"); done
}

# The typical script.
command[script_parser]="'$tool' '$script'"
command[tr]="tr ' ' + < '$script'"
command[cat]="cat '$script'"
command[perl]="perl -ne '$perl_job' '$script'"
rounds_now=$rounds
times script_parser tr cat perl
if ! cmp -s "$work/out.script_parser" "$work/out.perl"; then
  echo "bench: script_parser and perl outputs differ" >&2
  exit 1
fi
echo "typical script: $(wc -l < "$script") lines, $(stat -c %s "$script") bytes," \
     "median of $rounds rounds"
for name in tr cat perl; do
  printf '  script_parser / %-4s %6.2f   (%6.1f ms vs %6.1f ms)\n' "$name" \
    "$(ratio "${median_us[script_parser]}" "${median_us[$name]}")" \
    "$(perl -e "print ${median_us[script_parser]} / 1000")" \
    "$(perl -e "print ${median_us[$name]} / 1000")"
done
typical_ratio=$(ratio "${median_us[script_parser]}" "${median_us[tr]}")
echo "  target: at most 0.7 x tr: $(verdict "$typical_ratio" 0.7)"

# The small script: start-up.
command[script_parser]="'$tool' '$small'"
command[cat]="cat '$small'"
rounds_now=$small_rounds
times script_parser cat
small_ratio=$(ratio "${median_us[script_parser]}" "${median_us[cat]}")
echo "small script: $(stat -c %s "$small") bytes, median of $small_rounds rounds"
printf '  script_parser / cat  %6.2f   (%6.3f ms vs %6.3f ms)\n' "$small_ratio" \
  "$(perl -e "print ${median_us[script_parser]} / 1000")" \
  "$(perl -e "print ${median_us[cat]} / 1000")"
echo "  target: at most 1.1 x cat: $(verdict "$small_ratio" 1.1)"

# Instructions a line, start-up included.
if command -v valgrind > /dev/null; then
  first=$work/first_100k.script
  [ -s "$first" ] || head -n 100000 "$script" > "$first"
  total=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$first" 2>&1 > /dev/null |
          sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  per_line=$(perl -e "printf '%.0f', $total / 100000")
  echo "instructions: $total on the first 100,000 lines, start-up included:" \
       "$per_line a line"
  echo "  target: at most 120 a line: $(verdict "$per_line" 120)"
else
  echo "instructions: skipped, valgrind missing (scripts/bootstrap valgrind)"
fi

# Instructions a line on x86-64, aarch64 and s390x, counted under qemu-user.
"$here/count_cpus.sh" "$tool" "$script"

# Peak memory on one long line: words and spaces, 256 MiB, no final LF.
if [ -x /usr/bin/time ]; then
  long=$work/long_line.script
  [ -s "$long" ] || perl -e 'print "word " x (256 * 1024 * 1024 / 5)' > "$long"
  long_size=$(stat -c %s "$long")
  peak_kib=$( { /usr/bin/time -f %M "$tool" "$long" > /dev/null; } 2>&1 )
  bound_kib=$(perl -e "printf '%d', $long_size * 1.05 / 1024 + 8 * 1024")
  echo "one line of $long_size bytes: peak RSS $((peak_kib / 1024)) MiB" \
       "($(perl -e "printf '%.2f', $peak_kib * 1024 / $long_size") x the line)"
  echo "  target: at most 1.05 x the line + 8 MiB ($((bound_kib / 1024)) MiB):" \
       "$(verdict "$peak_kib" "$bound_kib")"
else
  echo "peak memory: skipped, GNU time missing (scripts/bootstrap time)"
fi
