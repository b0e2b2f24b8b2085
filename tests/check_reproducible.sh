#!/bin/sh
# Builds the release binary and the Debian package (dpkg-buildpackage, with
# its debug symbols package) three times from this repository's last commit,
# the builds side by side, and fails unless every one is identical to the
# first, to the byte:
#  - from a clone;
#  - from another clone, in what must not matter: the file system (a tmpfs,
#    /dev/shm, whose sizes and order of entries are not the disk's), the
#    folder (name and depth), the umask (077 against 022), the time zone,
#    the locale, and the clock (400 days ahead, under faketime);
#  - from a release tarball (git archive), unpacked into another folder and
#    built with no repository around it, as distributions build.
# On a difference it shows what differs, with diffoscope where it is installed.
# Usage: check_reproducible.sh [WORK_DIR]
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
command -v faketime >/dev/null || { echo "faketime missing: scripts/bootstrap faketime" >&2; exit 1; }
# Whatever the caller has set must not decide the result either.
unset SOURCE_DATE_EPOCH CXXFLAGS CPPFLAGS LDFLAGS

[ "$(stat -f -c %T /dev/shm)" = tmpfs ] || { echo "/dev/shm is not a tmpfs here" >&2; exit 1; }
memory=$(mktemp -d /dev/shm/script_parser_reproducible.XXXXXX)
first=$work/first/script_parser
second=$memory/other/place/deeper/sp
tarball=$work/tarball/script_parser-release
rm -rf "$work/first" "$work/tarball"
git clone -q --no-local "$source" "$first"
git clone -q --no-local "$source" "$second"
mkdir -p "$tarball"
git -C "$source" archive --format=tar HEAD | tar -x -C "$tarball"

# The package's tests are the test step's: here it is built alone.
build='cmake --preset release > /dev/null
cmake --build --preset release > /dev/null
DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b -Pnocheck > /dev/null'
# The builds at once, each in its own folder, each its log.
(cd "$first" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 sh -ec "$build") > "$work/first.log" 2>&1 &
first_build=$!
(cd "$second" && umask 077 && TZ=Pacific/Kiritimati LC_ALL=C LANGUAGE=fr faketime -f +400d sh -ec "$build") \
  > "$work/other.log" 2>&1 &
second_build=$!
# No repository above the tarball's tree either: git finds none from there.
(cd "$tarball" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 GIT_CEILING_DIRECTORIES=$work sh -ec "$build") \
  > "$work/tarball.log" 2>&1 &
tarball_build=$!
built=0
for each in "$first_build first" "$second_build other" "$tarball_build tarball"; do
  # shellcheck disable=SC2086
  set -- $each
  wait "$1" || { built=1; echo "the build from $2 failed:" >&2; cat "$work/$2.log" >&2; }
done
[ "$built" -eq 0 ] || { rm -rf "$memory"; exit 1; }

status=0
debs=$(cd "$first/.." && ls -- *.deb | sed "s|^|../|")
for other in "$second" "$tarball"; do
  for file in build/release/script_parser $debs; do
    if cmp -s "$first/$file" "$other/$file"; then
      echo "identical: $file from $(basename "$other") ($(sha256sum < "$first/$file" | cut -c1-16)...)"
    else
      status=1
      echo "DIFFERENT: $file from $(basename "$other")" >&2
      if command -v diffoscope >/dev/null; then
        diffoscope "$first/$file" "$other/$file" >&2 || true
      else
        cmp "$first/$file" "$other/$file" >&2 || true
      fi
    fi
  done
done
rm -rf "$memory"
[ "$status" -eq 0 ] && rm -rf "$work/first" "$work/tarball" "$work"/*.log
exit "$status"
