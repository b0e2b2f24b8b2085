#!/bin/sh
# Runs the package's autopkgtest (debian/tests) on DEB... as Debian's CI
# would: installed into a fresh chroot of RELEASE that mmdebstrap makes,
# with autopkgtest's chroot runner, the source being this checkout's files
# (git's untracked ones too, build folders not). Fails
# unless every test passes: a skipped test (status 2) fails too.
# Run as root. Usage: check_autopkgtest.sh RELEASE DEB...
set -eu
[ $# -ge 2 ] || { echo "usage: check_autopkgtest.sh RELEASE DEB..." >&2; exit 2; }
release=$1
shift
debs=$(realpath "$@")
cd "$(dirname "$0")/.."
mkdir -p build
root=$(mktemp -d "$PWD/build/autopkgtest-$release.XXXXXX")
source=$root.source
trap 'rm -rf "$root" "$source"' EXIT
scripts/copy_source "$source"
# (Thrown away afterwards: dpkg need not sync each file it unpacks.)
mmdebstrap --quiet --variant=apt --dpkgopt=force-unsafe-io "$release" "$root"
status=0
# -U: mmdebstrap leaves no package lists behind, so apt must read them
# first (and brings the chroot up to date, as Debian's CI testbeds are).
# shellcheck disable=SC2086
autopkgtest -U $debs "$source/" -- chroot "$root" || status=$?
[ "$status" -eq 0 ] || { echo "check_autopkgtest: autopkgtest on Debian $release: status $status" >&2; exit 1; }
echo "ok: autopkgtest passes on Debian $release"
