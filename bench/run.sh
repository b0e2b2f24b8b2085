#!/bin/bash
# Measures script_parser and prints its figures beside its targets:
#  - a typical script of 1,000,000 lines (make_script.pl): time against tr,
#    cat and a perl one-liner doing the same job (target: at most 0.7 x tr);
#  - real scripts, from the files this machine's Debian packages installed
#    (scripts/make_corpus.pl): shell scripts, and CMake, Perl and Python modules;
#  - on the typical script and on each kind of real script, the time against
#    an I/O floor, io_floor.cc, which reads as the tool reads and writes as
#    many bytes as the tool writes (target: at most 1.25 x the floor);
#  - a 1 KB script, where start-up is nearly all: time against cat
#    (target: at most 1.1 x cat);
#  - instructions a line and a byte, start-up included, where valgrind is
#    installed: the typical script's first 100,000 lines (target: at most 96
#    a line), the real scripts (targets: shell scripts at most 105 a line,
#    each kind at most 1.1 x the typical script's instructions a byte);
#  - instructions a line with each kernel, on each CPU, counted under
#    qemu-user where it and the cross compilers are installed
#    (instructions_per_cpu.sh), with their targets;
#  - peak memory on one 256 MiB line (target: at most 1.05 x the line + 8 MiB).
# Every output is first checked against the perl one-liner's. The machine may
# be shared and noisy, so times are ratios of commands run side by side,
# alternating round after round, each the median of its rounds. Every
# command writes to a fresh file (the old one is removed untimed).
#
# The tool and the floor come from the bench preset's build (build/bench),
# which this script brings up to date first.
#
# Usage: bench/run.sh [rounds] [small-script rounds]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
(cd "$here/.." && cmake --workflow --preset bench > /dev/null)
tool=$here/../build/bench/script_parser
floor=$here/../build/bench/io_floor
rounds=${1:-11}
small_rounds=${2:-300}
work=${BENCH_DIR:-$here/out}
mkdir -p "$work"

script=$work/typical.script
[ -s "$script" ] || perl "$here/make_script.pl" 1000000 > "$script"
# The first whole lines of it, up to 1 KB.
small=$work/small.script
[ -s "$small" ] || head -c 1100 "$script" | head -n -1 > "$small"
# Real scripts (not kept in the repository: made from what is installed).
shell=$work/shell.script
modules=$work/modules.script
[ -s "$shell" ] || perl "$here/../scripts/make_corpus.pl" shell 4000000 > "$shell"
[ -s "$modules" ] || perl "$here/../scripts/make_corpus.pl" modules 8000000 > "$modules"

# The same job in perl: comment lines back, command word, pieces line.
perl_job='$nl = chomp; s/\r\z// if $nl;
  if (/^ *#/ && !/\r/) { print "$_\n"; next }
  print "$1\n" if !/\r/ && /^ *([a-z]+)/;
  ($p = $_) =~ tr/ /+/; $p .= "+" if length && !/ \z/; print "$p\n"'

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ratio() { perl -e "printf '%.2f', $1 / $2"; }
verdict() { perl -e "print $1 <= $2 ? 'met' : 'NOT met'"; }
ms() { perl -e "printf '%.1f', $1 / 1000"; }

# times NAME... : runs command[NAME] for each NAME, `rounds_now` times over,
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

# Every input's output, checked against perl's, and its size for the floor.
declare -A input=([typical]=$script [shell]=$shell [modules]=$modules) out_size
for kind in typical shell modules; do
  "$tool" "${input[$kind]}" > "$work/check.tool"
  perl -ne "$perl_job" "${input[$kind]}" > "$work/check.perl"
  cmp -s "$work/check.tool" "$work/check.perl" ||
    { echo "bench: script_parser and perl outputs differ on the $kind script" >&2; exit 1; }
  out_size[$kind]=$(stat -c %s "$work/check.tool")
  command[$kind]="'$tool' '${input[$kind]}'"
  command[floor_$kind]="'$floor' '${input[$kind]}' ${out_size[$kind]}"
  echo "$kind script: $(wc -l < "${input[$kind]}") lines, $(stat -c %s "${input[$kind]}") bytes;" \
       "output equal to perl's"
done

# The typical script against other commands.
command[tr]="tr ' ' + < '$script'"
command[cat]="cat '$script'"
command[perl]="perl -ne '$perl_job' '$script'"
rounds_now=$rounds
times typical tr cat perl
echo "typical script, median of $rounds rounds:"
for name in tr cat perl; do
  printf '  script_parser / %-4s %6.2f   (%6.1f ms vs %6.1f ms)\n' "$name" \
    "$(ratio "${median_us[typical]}" "${median_us[$name]}")" "$(ms "${median_us[typical]}")" \
    "$(ms "${median_us[$name]}")"
done
echo "  target: at most 0.7 x tr: $(verdict "$(ratio "${median_us[typical]}" "${median_us[tr]}")" 0.7)"

# Each script against the I/O floor, all in one alternating run.
times typical floor_typical shell floor_shell modules floor_modules
echo "against the I/O floor (io_floor: the same reads, as many bytes written), median of $rounds rounds:"
for kind in typical shell modules; do
  floor_ratio=$(ratio "${median_us[$kind]}" "${median_us[floor_$kind]}")
  printf '  %-8s script_parser / floor %5.2f   (%6.1f ms vs %6.1f ms); target: at most 1.25: %s\n' \
    "$kind" "$floor_ratio" "$(ms "${median_us[$kind]}")" "$(ms "${median_us[floor_$kind]}")" \
    "$(verdict "$floor_ratio" 1.25)"
done

# The small script: start-up.
command[small]="'$tool' '$small'"
command[cat]="cat '$small'"
rounds_now=$small_rounds
times small cat
small_ratio=$(ratio "${median_us[small]}" "${median_us[cat]}")
echo "small script: $(stat -c %s "$small") bytes, median of $small_rounds rounds"
printf '  script_parser / cat  %6.2f   (%6.3f ms vs %6.3f ms)\n' "$small_ratio" \
  "$(perl -e "print ${median_us[small]} / 1000")" "$(perl -e "print ${median_us[cat]} / 1000")"
echo "  target: at most 1.1 x cat: $(verdict "$small_ratio" 1.1)"

# Instructions a line and a byte, start-up included.
if command -v valgrind > /dev/null; then
  first=$work/first_100k.script
  [ -s "$first" ] || head -n 100000 "$script" > "$first"
  counted() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$1" 2>&1 > /dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
  }
  echo "instructions, start-up included (valgrind):"
  typical_per_byte=0
  for kind in typical shell modules; do
    file=${input[$kind]}
    [ "$kind" = typical ] && file=$first
    total=$(counted "$file")
    per_line=$(perl -e "printf '%.1f', $total / $(wc -l < "$file")")
    per_byte=$(perl -e "printf '%.3f', $total / $(stat -c %s "$file")")
    [ "$kind" = typical ] && typical_per_byte=$per_byte
    per_byte_ratio=$(ratio "$per_byte" "$typical_per_byte")
    printf '  %-8s %6.1f a line, %5.3f a byte (%4.2f x typical)' "$kind" "$per_line" "$per_byte" \
      "$per_byte_ratio"
    case $kind in
      typical) echo "; target: at most 96 a line: $(verdict "$per_line" 96)" ;;
      shell) echo "; targets: at most 105 a line, 1.1 x typical a byte:" \
                  "$(verdict "$per_line" 105), $(verdict "$per_byte_ratio" 1.1)" ;;
      *) echo "; target: at most 1.1 x typical a byte: $(verdict "$per_byte_ratio" 1.1)" ;;
    esac
  done
else
  echo "instructions: skipped, valgrind missing (scripts/bootstrap valgrind)"
fi

# Instructions a line with each kernel on each CPU, counted under qemu-user.
"$here/instructions_per_cpu.sh" "$tool" "$script" "$shell"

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
