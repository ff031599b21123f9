#!/usr/bin/env bash
# Builds the libraries the Windows build needs for the target into one prefix (build-win-deps by
# default), from sources Debian ships:
#   libpng    the same upstream version as Debian's libpng-dev, from its Debian source package
#             (apt-get source), linked against Debian's zlib for mingw (libz-mingw-w64-dev);
#   giflib    likewise, the version of Debian's libgif-dev, for gsettool's animated previews;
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

# giflib: its Makefile's static library alone (the utilities and the shared library are not needed),
# built with the toolchain's compiler; CMake's FindGIF then finds gif_lib.h and libgif.a.
if [[ ! -f $prefix/lib/libgif.a ]]; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  debian_source "$work" giflib "$(dpkg-query -W -f='${source:Version}' libgif-dev)" "$codename" "$work/giflib"
  make -s -C "$work/giflib" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar OFLAGS=-O2 \
    libgif.a >/dev/null
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$work/giflib/gif_lib.h" "$prefix/include/"
  cp "$work/giflib/libgif.a" "$prefix/lib/"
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
