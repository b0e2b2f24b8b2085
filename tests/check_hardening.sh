#!/bin/sh
# Checks a built script_parser as a distribution checks its packages:
# hardening-check (devscripts) must say "yes" on every line, with two
# exceptions on x86-64, each allowed only where this script can show why:
#  - "Stack clash protection" may be "unknown", which is all the checker can
#    say unless it sees a probe loop for a variable-size frame. The tool and
#    Boost.Test have none: every fixed frame of a page or more has its probes
#    unrolled, which this script verifies from the disassembly. The
#    variable-size frames it lists are the C++ runtime's, compiled into the
#    tool from Debian's own archive.
#  - "Control flow integrity" may be "no" when the C library's start files
#    carry no IBT and SHSTK marking, so that the linker may not mark any
#    program (cmake/Hardening.cmake). The tool's own code must still be
#    built for it: its main begins with endbr64.
#  - "Branch Protection" may be "no" on an x86-64 program: it is ARM's
#    (pointer authentication and BTI), which newer hardening-check (Debian
#    13's) asks of every program, and no x86-64 program has.
# Usage: check_hardening.sh BINARY [COMPILER]
# COMPILER (default g++) is asked where the C library's start files are.
set -eu
binary=$1 compiler=${2:-g++}
command -v hardening-check >/dev/null || { echo "hardening-check missing: scripts/bootstrap devscripts" >&2; exit 1; }

report=$(hardening-check "$binary" || true)
printf '%s\n' "$report"
failing=$(printf '%s\n' "$report" | sed 1d | grep -v ': yes' || true)

stack_clash_unknown=" Stack clash protection: unknown, no -fstack-clash-protection instructions found"
if printf '%s\n' "$failing" | grep -qxF "$stack_clash_unknown"; then
  failing=$(printf '%s\n' "$failing" | grep -vxF "$stack_clash_unknown" || true)
  # Every constant stack allocation of a page or more must be probed at once.
  objdump -d --no-show-raw-insn "$binary" | perl -ne '
    $function = $1 if /^[0-9a-f]+ <(.*)>:$/;
    if ($open) { $unprobed{$function} = 1 unless /or[lq]?\s+\$0x0,\(%rsp\)/; $open = 0 }
    $open = 1 if /sub\s+\$0x([0-9a-f]+),%rsp/ && hex($1) >= 4096 && hex($1) < 2**31;
    $dynamic{$function} = 1 if /sub\s+%r\w+,%rsp/;
    END {
      print "unprobed frame of a page or more in $_\n" for sort keys %unprobed;
      print "variable-size frames (C++ runtime): ", scalar(keys %dynamic), " functions\n";
      exit(%unprobed ? 1 : 0);
    }'
fi

no_cfi=" Control flow integrity: no, not found!"
if printf '%s\n' "$failing" | grep -qxF "$no_cfi"; then
  failing=$(printf '%s\n' "$failing" | grep -vxF "$no_cfi" || true)
  start_files=$("$compiler" -print-file-name=crti.o)
  if readelf -n "$start_files" | grep -q 'x86 feature: IBT, SHSTK'; then
    echo "not marked for control flow integrity, though $start_files is" >&2
    exit 1
  fi
  # main, found where the start code hands it to the C library (the binary
  # may be stripped), must begin with endbr64.
  entry=$(readelf -h "$binary" | awk '/Entry point address/ {print $4}')
  main=$(objdump -d --no-show-raw-insn --start-address="$entry" --stop-address=$((entry + 64)) \
           "$binary" | sed -n 's/.*lea .*(%rip),%rdi *# \([0-9a-f]*\).*/\1/p' | head -n 1)
  first=$(objdump -d --no-show-raw-insn --start-address="0x$main" --stop-address=$((0x$main + 4)) \
            "$binary" | grep -cE '^ +[0-9a-f]+:\s+endbr64' || true)
  [ -n "$main" ] && [ "$first" -eq 1 ] ||
    { echo "the tool's code is not built with -fcf-protection (main at '$main')" >&2; exit 1; }
  echo "control flow integrity: the tool's code has endbr64; $(basename "$start_files") has no marking"
fi

no_branch_protection=" Branch Protection: no, not found!"
if readelf -h "$binary" | grep -qE 'Machine: +Advanced Micro Devices X86-64'; then
  failing=$(printf '%s\n' "$failing" | grep -vxF "$no_branch_protection" || true)
fi

[ -z "$failing" ] || { echo "not hardened:" >&2; printf '%s\n' "$failing" >&2; exit 1; }
echo "ok: $binary is hardened"
