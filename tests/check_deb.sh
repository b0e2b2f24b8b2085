#!/bin/sh
# Checks the built script-parser .deb: lintian finds no error and no warning,
# and no hardening tag at any level; it depends on the C library alone; its
# folders and files have the modes a package should; unpacked into a
# temporary root, its tool is hardened (check_hardening.sh), divides a
# fixture exactly, and its manual page and copyright are there.
# Usage: check_deb.sh BUILD_DIR FIXTURE_DIR
set -eu
build=$1 fixtures=$2
deb=$(ls "$build"/script-parser_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no .deb in $build: build the deb target first" >&2; exit 1; }

command -v lintian >/dev/null || { echo "lintian missing: scripts/bootstrap lintian" >&2; exit 1; }
lintian --fail-on error,warning "$deb"
hardening_tags=$(lintian --display-level '>=pedantic' --display-experimental "$deb" | grep hardening || true)
[ -z "$hardening_tags" ] || { echo "lintian: $hardening_tags" >&2; exit 1; }
modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ || $2 != "root/root"')
[ -z "$modes" ] || { echo "unexpected modes or owners:" >&2; echo "$modes" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
  "libc6 (>= "*")") ;;
  *) echo "unexpected Depends: $depends" >&2; exit 1 ;;
esac

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$(dirname "$0")/check_hardening.sh" "$root/usr/bin/script_parser"
"$root/usr/bin/script_parser" "$fixtures/worked_example.script" > "$root/out"
cmp "$root/out" "$fixtures/worked_example.expected"
gzip -t "$root/usr/share/man/man1/script_parser.1.gz"
grep -q '^License: BSL-1.0$' "$root/usr/share/doc/script-parser/copyright"
echo "ok: $(basename "$deb") is lintian-clean, depends on $depends, and its tool runs"
