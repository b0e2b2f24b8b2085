#!/bin/sh
# Builds script-parser_VERSION_ARCH.deb from a configured and built tree,
# reproducibly: the same source gives the same bytes whoever builds it,
# wherever, whenever, under whatever umask, time zone or locale.
#  - Files and folders get their modes from here (0755 folders and programs,
#    0644 files), owner root, not from the builder's umask or account.
#  - Every time stamp is SOURCE_DATE_EPOCH: the environment's, else the last
#    commit's time, else the change log's date.
#  - dpkg-deb sorts the entries and writes no name, user or host of its own.
# Usage: build_deb.sh BUILD_DIR SOURCE_DIR VERSION ARCH
set -eu
build=$1 source=$2 version=$3 arch=$4
export LC_ALL=C TZ=UTC

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null ||
                      dpkg-parsechangelog -l "$source/packaging/changelog" -STimestamp)
fi
export SOURCE_DATE_EPOCH

root=$build/deb-root
rm -rf "$root"
mkdir -p "$root/DEBIAN"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip > /dev/null
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/script_parser"

# dpkg-shlibdeps wants a debian/control to stand in; the tool links the C library alone.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir "$shlibs/debian"
touch "$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$root/usr/bin/script_parser" | sed -n 's/^shlibs:Depends=//p')
size=$(du -k -s --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" "$source/packaging/control.in" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$build/script-parser_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
chmod 0644 "$deb"
echo "$deb"
