#!/bin/sh
# Builds the release binary and the Debian package twice, from two clones of
# this repository's last commit, and fails unless both pairs are identical to
# the byte. The two builds differ in what must not matter: the clone's folder
# (name and depth), the umask (022 and 077), the time zone, the locale, and
# the clock (the second runs 400 days ahead, under faketime). On a
# difference it shows what differs, with diffoscope where it is installed.
# Usage: check_reproducible.sh [WORK_DIR]
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
command -v faketime >/dev/null || { echo "faketime missing: scripts/bootstrap faketime" >&2; exit 1; }
# Whatever the caller has set must not decide the result either.
unset SOURCE_DATE_EPOCH CXXFLAGS CPPFLAGS LDFLAGS

first=$work/first/script_parser
second=$work/other/place/deeper/sp
rm -rf "$first" "$second"
git clone -q --no-local "$source" "$first"
git clone -q --no-local "$source" "$second"

build='cmake --preset release > /dev/null
cmake --build --preset release > /dev/null
cmake --preset package -DBUILD_TESTING=OFF > /dev/null
cmake --build --preset package > /dev/null'
(cd "$first" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 sh -ec "$build")
(cd "$second" && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C LANGUAGE=fr faketime -f +400d sh -ec "$build")

status=0
deb=$(cd "$first/build/package" && ls script-parser_*.deb)
for file in build/release/script_parser "build/package/$deb"; do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "identical: $file ($(sha256sum < "$first/$file" | cut -c1-16)...)"
  else
    status=1
    echo "DIFFERENT: $file" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope "$first/$file" "$second/$file" >&2 || true
    else
      cmp "$first/$file" "$second/$file" >&2 || true
    fi
  fi
done
[ "$status" -eq 0 ] && rm -rf "$work/first" "$work/other"
exit "$status"
