#!/usr/bin/env bash
# Builds the libraries the web build needs for WebAssembly into one prefix (build-web-deps by
# default), with emscripten (emcc, emcmake), from the Debian source packages of the versions the
# Linux build uses (emscripten's own ports would be downloaded from elsewhere):
#   zlib      from the source package of zlib1g-dev;
#   libpng    from the source package of libpng-dev, linked against that zlib.
# The web build's configure step runs it when the prefix lacks them.
# Usage: cmake/toolchains/emscripten-deps.sh [PREFIX]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(realpath -m "${1:-$here/../../build-web-deps}")
work=$prefix/src
mkdir -p "$work" "$prefix/lib" "$prefix/include"
# shellcheck source=debian-source.sh
. "$here/debian-source.sh"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
cflags=(-O2 -DNDEBUG)

# zlib: its library sources compiled and archived as they are (no configure step is needed).
if [[ ! -f $prefix/lib/libz.a ]]; then
  debian_source "$work" zlib "$(dpkg-query -W -f='${source:Version}' zlib1g-dev)" "$codename" "$work/zlib"
  rm -rf "$work/zlib-build"
  mkdir -p "$work/zlib-build"
  objects=()
  for name in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
    trees uncompr zutil; do
    emcc "${cflags[@]}" -DHAVE_UNISTD_H -c "$work/zlib/$name.c" -o "$work/zlib-build/$name.o"
    objects+=("$work/zlib-build/$name.o")
  done
  emar rcs "$work/zlib-build/libz.a" "${objects[@]}"
  cp "$work/zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"
  cp "$work/zlib-build/libz.a" "$prefix/lib/"
fi

# libpng: static, without its programs and tests.
if [[ ! -f $prefix/lib/libpng16.a ]]; then
  debian_source "$work" libpng1.6 "$(dpkg-query -W -f='${source:Version}' libpng-dev)" "$codename" "$work/libpng"
  emcmake cmake -S "$work/libpng" -B "$work/libpng-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DSKIP_INSTALL_FILES=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DM_LIBRARY="" >/dev/null
  cmake --build "$work/libpng-build" >/dev/null
  cmake --install "$work/libpng-build" >/dev/null
fi
echo "libraries for WebAssembly in $prefix"
