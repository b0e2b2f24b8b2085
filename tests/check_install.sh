#!/bin/sh
# Runs the README's install command as a new user would, on a fresh clone of
# this repository's last commit, into a temporary prefix, and checks what
# lands there: the tool, which divides the bundled example exactly; its
# manual page; its license. Nothing else may land.
# Usage: check_install.sh [WORK_DIR]
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
clone=$work/clone
prefix=$work/prefix
rm -rf "$clone" "$prefix"
git clone -q --no-local "$source" "$clone"

# The README's command, with --prefix as the README says.
(cd "$clone" && cmake --workflow --preset release > "$work/build.log" &&
   cmake --install build/release --prefix "$prefix" > "$work/install.log") ||
  { cat "$work/build.log" "$work/install.log" >&2 2>/dev/null; echo "the README's install command failed" >&2; exit 1; }

expected='bin/script_parser
share/doc/script-parser/LICENSE
share/man/man1/script_parser.1.gz'
landed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$landed" = "$expected" ] || { printf 'installed:\n%s\nexpected:\n%s\n' "$landed" "$expected" >&2; exit 1; }

"$prefix/bin/script_parser" "$source/tests/fixtures/worked_example.script" > "$work/out"
cmp "$work/out" "$source/tests/fixtures/worked_example.expected"
# It loads the C library and nothing else but the C library's loader.
needed=$(readelf -d "$prefix/bin/script_parser" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
         grep -v '^ld-linux' || true)
[ "$needed" = libc.so.6 ] || { printf 'the tool needs:\n%s\nnot libc.so.6 alone\n' "$needed" >&2; exit 1; }
# On x86-64 it reads the CPU's features from what the C library found at
# start-up, never asking the CPU again (a CPUID traps to the hypervisor on a
# virtual machine, and costs as much as a small script's whole run there).
if [ "$(uname -m)" = x86_64 ] && nm "$prefix/bin/script_parser" | grep -q __cpu_indicator_init; then
  echo "the tool asks the CPU for its features itself" >&2
  exit 1
fi
gzip -t "$prefix/share/man/man1/script_parser.1.gz"
zcat "$prefix/share/man/man1/script_parser.1.gz" | cmp - "$source/man/script_parser.1"
cmp "$prefix/share/doc/script-parser/LICENSE" "$source/LICENSE"
rm -rf "$work/clone" "$work/prefix"
echo "ok: the README's install command installs the tool, its manual page and license"
