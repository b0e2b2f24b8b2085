#!/bin/sh
# Checks the built script-parser .deb: lintian finds no tag at any level but
# the documented overrides; it depends on the C library alone and declares
# what it has compiled in from other packages; its folders and files have
# the modes a package should; unpacked into a temporary root, its tool is
# stripped and hardened (check_hardening.sh) and divides a fixture exactly,
# and its manual page, change log and copyright are there.
# Usage: check_deb.sh BUILD_DIR FIXTURE_DIR
set -eu
build=$1 fixtures=$2
deb=$(ls "$build"/script-parser_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no .deb in $build: build the deb target first" >&2; exit 1; }

command -v lintian >/dev/null || { echo "lintian missing: scripts/bootstrap lintian" >&2; exit 1; }
# Every tag at every level, experimental ones too, fails; the overrides the
# package ships (each with its reason) are the only exceptions.
tags=$(lintian --pedantic -I -E "$deb" 2>&1 | grep -v '^running with root privileges' || true)
[ -z "$tags" ] || { echo "lintian:" >&2; printf '%s\n' "$tags" >&2; exit 1; }
modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ || $2 != "root/root"')
[ -z "$modes" ] || { echo "unexpected modes or owners:" >&2; echo "$modes" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
  "libc6 (>= "*")") ;;
  *) echo "unexpected Depends: $depends" >&2; exit 1 ;;
esac
# What is compiled or linked in from other packages, each at the version
# installed here: the Boost.Test headers, the C++ runtime and the C library
# of the Debian release that builds it.
release=$(. /etc/os-release && echo "${VERSION_ID:-}")
case $release in
  12) compiled_in="libboost1.74-dev libstdc++-12-dev libc6-dev" ;;
  13) compiled_in="libboost1.83-dev libstdc++-14-dev libc6-dev" ;;
  *)
    echo "check_deb: what Debian '$release' compiles in is not listed here; checking the C library alone" >&2
    compiled_in=libc6-dev
    ;;
esac
built_using=$(dpkg-deb -f "$deb" Static-Built-Using)
for package in $compiled_in; do
  declared=$(dpkg-query -W -f '${source:Package} (= ${source:Version})' "$package")
  case ", $built_using," in
    *", $declared,"*) ;;
    *) echo "Static-Built-Using lacks $declared: $built_using" >&2; exit 1 ;;
  esac
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$(dirname "$0")/check_hardening.sh" "$root/usr/bin/script_parser"
"$root/usr/bin/script_parser" "$fixtures/worked_example.script" > "$root/out"
cmp "$root/out" "$fixtures/worked_example.expected"
gzip -t "$root/usr/share/man/man1/script_parser.1.gz"
gzip -t "$root/usr/share/doc/script-parser/changelog.gz"
grep -q '^License: BSL-1.0$' "$root/usr/share/doc/script-parser/copyright"
if readelf -S "$root/usr/bin/script_parser" | grep -qE '\.comment|\.symtab'; then
  echo "the tool is not stripped as dh_strip strips" >&2
  exit 1
fi
echo "ok: $(basename "$deb") is lintian-clean, depends on $depends," \
     "declares $built_using, and its tool runs"
