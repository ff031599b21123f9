#!/usr/bin/env bash
# Builds the libraries the Windows build needs for the target into one prefix (build-win-deps by
# default), from sources Debian ships:
#   libpng    the same upstream version as Debian's libpng-dev, from its Debian source package
#             (apt-get source), linked against Debian's zlib for mingw (libz-mingw-w64-dev);
#   GoogleTest from Debian's googletest package (/usr/src/googletest), for the test suite;
#   nlohmann/json's headers and CMake package, copied from nlohmann-json3-dev (header-only).
# Usage: cmake/toolchains/mingw-w64-deps.sh [PREFIX]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(realpath -m "${1:-$here/../../build-win-deps}")
toolchain=$here/mingw-w64-x86_64.cmake
work=$prefix/src
mkdir -p "$work"
# shellcheck source=debian-source.sh
. "$here/debian-source.sh"

# libpng: Debian's source package of the version installed for Linux builds.
if [[ ! -f $prefix/lib/libpng16.a ]]; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  debian_source "$work" libpng1.6 "$(dpkg-query -W -f='${source:Version}' libpng-dev)" "$codename" "$work/libpng"
  cmake -S "$work/libpng" -B "$work/libpng-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DKZ_WINDOWS_DEPS="$prefix" >/dev/null
  cmake --build "$work/libpng-build" >/dev/null
  cmake --install "$work/libpng-build" >/dev/null
fi

# GoogleTest and GoogleMock.
if [[ ! -f $prefix/lib/libgtest.a ]]; then
  cmake -S /usr/src/googletest -B "$work/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF \
    -DKZ_WINDOWS_DEPS="$prefix" >/dev/null
  cmake --build "$work/googletest-build" >/dev/null
  cmake --install "$work/googletest-build" >/dev/null
fi

# nlohmann/json: its CMake package finds the headers relative to itself.
if [[ ! -d $prefix/share/cmake/nlohmann_json ]]; then
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
echo "libraries for Windows in $prefix"
