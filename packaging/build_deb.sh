#!/bin/sh
# Builds script-parser_VERSION_ARCH.deb from a configured and built tree,
# reproducibly: the same source gives the same bytes whoever builds it,
# wherever, whenever, from a clone or from a tarball, under whatever umask,
# time zone or locale.
#  - Files and folders get their modes from here (0755 folders and programs,
#    0644 files), owner root, not from the builder's umask or account.
#  - Every time stamp is SOURCE_DATE_EPOCH: the environment's, else the date
#    of the change log's latest entry (never a version control system's, so a
#    tarball and a clone build alike).
#  - dpkg-deb sorts the entries and writes no name, user or host of its own.
#  - The tool is stripped as dh_strip strips a program: symbols, .comment
#    and .note go.
#  - Its lintian overrides are those every release needs, and those of the
#    Debian release it is built on.
#  - Static-Built-Using names the source package, at the version installed
#    now, of everything compiled or linked into the tool from other packages:
#    the Boost.Test headers, the static C++ and GCC runtimes, and the C
#    library's start files. It is asked of dpkg from the files this compiler
#    uses, so it stays true for another compiler or distribution release.
# Usage: build_deb.sh BUILD_DIR SOURCE_DIR VERSION ARCH CXX STRIP BOOST_HEADER
set -eu
build=$1 source=$2 version=$3 arch=$4 cxx=$5 strip=$6 boost_header=$7
export LC_ALL=C TZ=UTC

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source/packaging/changelog" -STimestamp)
fi
export SOURCE_DATE_EPOCH

root=$build/deb-root
rm -rf "$root"
mkdir -p "$root/DEBIAN"
DESTDIR=$root cmake --install "$build" --prefix /usr --strip > /dev/null
"$strip" --remove-section=.comment --remove-section=.note "$root/usr/bin/script_parser"
overrides=$root/usr/share/lintian/overrides
mkdir -p "$overrides"
# The overrides every release needs, then those of the release building it
# (packaging/lintian-overrides.CODENAME): the package is built for one.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
cat "$source/packaging/lintian-overrides" > "$overrides/script-parser"
if [ -f "$source/packaging/lintian-overrides.$codename" ]; then
  cat "$source/packaging/lintian-overrides.$codename" >> "$overrides/script-parser"
fi
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/script_parser"

# source_of FILE: "SOURCE (= VERSION)" of the installed package that holds FILE.
source_of() {
  file=$(realpath "$1")
  package=$(dpkg-query -S "$file" | head -n 1 | sed 's/: .*//')
  dpkg-query -W -f '${source:Package} (= ${source:Version})\n' "$package"
}
static_built_using=$(
  for file in "$boost_header" "$("$cxx" -print-file-name=libstdc++.a)" \
              "$("$cxx" -print-libgcc-file-name)" "$("$cxx" -print-file-name=libgcc_eh.a)" \
              "$("$cxx" -print-file-name=crtbeginS.o)" "$("$cxx" -print-file-name=Scrt1.o)"; do
    source_of "$file"
  done | sort -u | paste -s -d, | sed 's/,/, /g')

# dpkg-shlibdeps wants a debian/control to stand in; the tool links the C library alone.
shlibs=$(mktemp -d)
trap 'rm -rf "$shlibs"' EXIT
mkdir "$shlibs/debian"
touch "$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O "$root/usr/bin/script_parser" | sed -n 's/^shlibs:Depends=//p')
size=$(du -k -s --apparent-size --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
    -e "s/@DEPENDS@/$depends/" -e "s/@STATIC_BUILT_USING@/$static_built_using/" \
    "$source/packaging/control.in" > "$root/DEBIAN/control"
(cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$build/script-parser_${version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
chmod 0644 "$deb"
echo "$deb"
