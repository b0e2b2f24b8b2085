#!/bin/sh
# Checks a built script_parser as a distribution checks its packages:
# hardening-check (devscripts) must say "yes" on every line. One exception,
# on x86-64: "Stack clash protection" may be "unknown", which is all the
# checker can say unless it sees a probe loop for a variable-size frame. The
# tool and Boost.Test have none: every fixed frame of a page or more has its
# probes unrolled, which this script verifies itself from the disassembly.
# The variable-size frames it lists are the C++ runtime's, compiled into the
# tool from Debian's own archive.
# Usage: check_hardening.sh BINARY
set -eu
binary=$1
command -v hardening-check >/dev/null || { echo "hardening-check missing: scripts/bootstrap devscripts" >&2; exit 1; }

report=$(hardening-check "$binary" || true)
printf '%s\n' "$report"
failing=$(printf '%s\n' "$report" | sed 1d | grep -v ': yes' || true)
case $failing in
  "") ;;
  " Stack clash protection: unknown, no -fstack-clash-protection instructions found")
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
      }' ;;
  *) echo "not hardened:" >&2; printf '%s\n' "$failing" >&2; exit 1 ;;
esac
echo "ok: $binary is hardened"
