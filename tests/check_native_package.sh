#!/bin/sh
# The README's package command on this system (its build-deps installed,
# then dpkg-buildpackage, whose tests run in dh_auto_test), then
# tests/check_deb.sh on the package it made, for this system's architecture.
# Run as root, from anywhere. Usage: check_native_package.sh
set -eu
cd "$(dirname "$0")/.."
arch=$(dpkg --print-architecture)
apt-get build-dep -y -qq ./ > /dev/null
dpkg-buildpackage -us -uc -b
tests/check_deb.sh "../script-parser_$(dpkg-parsechangelog -SVersion)_$arch.deb" "$arch" tests/fixtures
