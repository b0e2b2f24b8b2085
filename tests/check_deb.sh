#!/bin/sh
# Checks a built script-parser .deb as a distribution would, for the
# architecture it was built for:
#  - lintian finds no tag at any level, on it and on its -dbgsym package
#    beside it, but the overrides the package ships (each with its reason);
#  - its Architecture is ARCH, Debian's name, and it Depends on libc6 alone,
#    at the version dpkg-shlibdeps found (never amd64's libc6-i386, never
#    empty);
#  - Static-Built-Using names each source compiled in once: Boost, GCC's
#    runtime and the C library;
#  - its folders and files have the modes and owner a package's should;
#  - unpacked, its tool is stripped, divides every fixture exactly (through
#    EMULATOR where one is given) and, where it runs natively, is hardened
#    (check_hardening.sh); its manual page, change log and copyright are
#    there.
# Usage: [LINTIAN_ROOT=CHROOT] check_deb.sh DEB ARCH FIXTURE_DIR [EMULATOR]
# EMULATOR runs the tool, with one C library, e.g.
# "qemu-arm -L /srv/chroot /srv/chroot/lib/arm-linux-gnueabihf/ld-linux-armhf.so.3
#  --library-path /lib/arm-linux-gnueabihf".
set -eu
[ $# -ge 3 ] || { echo "usage: check_deb.sh DEB ARCH FIXTURE_DIR [EMULATOR]" >&2; exit 2; }
deb=$1 arch=$2 fixtures=$3 emulator=${4:-}
[ -f "$deb" ] || { echo "check_deb: no package $deb" >&2; exit 1; }
fail() { echo "check_deb: $(basename "$deb"): $*" >&2; exit 1; }

command -v lintian >/dev/null || fail "lintian missing: scripts/bootstrap lintian"
debs=$deb
dbgsym=$(dirname "$deb")/$(basename "$deb" | sed 's/^script-parser_/script-parser-dbgsym_/')
[ ! -f "$dbgsym" ] || debs="$deb $dbgsym"
# The lintian of the release that built the package (its overrides are that
# release's): the host's, or, with LINTIAN_ROOT, that chroot's.
if [ -n "${LINTIAN_ROOT:-}" ]; then
  rm -rf "$LINTIAN_ROOT/tmp/check_deb"
  mkdir -p "$LINTIAN_ROOT/tmp/check_deb"
  # shellcheck disable=SC2086
  cp $debs "$LINTIAN_ROOT/tmp/check_deb/"
  tags=$(chroot "$LINTIAN_ROOT" sh -c 'lintian --pedantic -I -E /tmp/check_deb/*.deb' 2>&1) ||
    fail "lintian failed: $tags"
  rm -rf "$LINTIAN_ROOT/tmp/check_deb"
else
  # shellcheck disable=SC2086
  tags=$(lintian --pedantic -I -E $debs 2>&1) || fail "lintian failed: $tags"
fi
tags=$(printf '%s\n' "$tags" | grep -v '^running with root privileges' || true)
[ -z "$tags" ] || fail "lintian: $tags"
modes=$(dpkg-deb -c "$deb" | awk '$1 !~ /^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--)$/ || $2 != "root/root"')
[ -z "$modes" ] || fail "unexpected modes or owners: $modes"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
depends=$(field Depends)
printf '%s\n' "$depends" | grep -qxE 'libc6 \(>= [0-9][0-9.~+-]*\)' ||
  fail "Depends is '$depends', not libc6 (>= VERSION) alone"
built_using=$(field Static-Built-Using)
sources=$(printf '%s\n' "$built_using" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
# A cross build's runtime and start files come from the cross toolchain's
# sources: gcc-12-cross, gcc-12-cross-mipsen; cross-toolchain-base(-mipsen).
for wanted in 'boost1\.[0-9]+' 'gcc-[0-9]+(-cross(-[a-z]+)?)?' 'glibc|cross-toolchain-base(-[a-z]+)?'; do
  [ "$(printf '%s\n' "$sources" | grep -cxE "$wanted")" -eq 1 ] ||
    fail "Static-Built-Using names no single source for /$wanted/: $built_using"
done
[ "$(printf '%s\n' "$sources" | sort | uniq -d)" = "" ] || fail "Static-Built-Using names a source twice: $built_using"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
tool=$root/usr/bin/script_parser
if readelf -S "$tool" | grep -qE '\.comment|\.symtab'; then
  fail "the tool is not stripped"
fi
for script in "$fixtures"/*.script; do
  expected=${script%.script}.expected
  [ -f "$expected" ] || continue
  # shellcheck disable=SC2086
  $emulator "$tool" "$script" > "$root/out" || fail "the tool failed on $(basename "$script")"
  cmp "$root/out" "$expected" || fail "the tool differs on $(basename "$script")"
done
if [ -z "$emulator" ]; then
  "$(dirname "$0")/check_hardening.sh" "$tool"
fi
gzip -t "$root/usr/share/man/man1/script_parser.1.gz"
gzip -t "$root/usr/share/doc/script-parser/changelog.Debian.gz"
grep -q '^License: BSL-1.0$' "$root/usr/share/doc/script-parser/copyright" || fail "copyright lacks BSL-1.0"
echo "ok: $(basename "$deb"): Architecture $arch, Depends $depends, Installed-Size" \
     "$(field Installed-Size), Static-Built-Using $built_using; lintian-clean; its tool runs"
