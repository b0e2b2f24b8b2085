#!/bin/sh
# Unpacks the built script-parser .deb into a temporary root and checks that
# the installed tool runs and divides a fixture exactly, that the man page is
# there, and that the package depends on the Boost.Test runtime.
# Usage: check_deb.sh BUILD_DIR FIXTURE_DIR
set -eu
build=$1 fixtures=$2
deb=$(ls "$build"/script-parser_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no .deb in $build: run cpack first" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

"$root/usr/bin/script_parser" "$fixtures/worked_example.script" > "$root/out"
cmp "$root/out" "$fixtures/worked_example.expected"
[ -s "$root/usr/share/man/man1/script_parser.1" ]
dpkg-deb -f "$deb" Depends | grep -q 'libboost-test1\.[0-9]*\.0'
case $(basename "$deb") in
  script-parser_[0-9]*.[0-9]*.[0-9]*_amd64.deb | script-parser_[0-9]*_*.deb) ;;
  *) echo "unexpected package name $(basename "$deb")" >&2; exit 1 ;;
esac
echo "ok: $(basename "$deb") unpacks and its tool runs"
