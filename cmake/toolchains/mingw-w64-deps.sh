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

# libpng: Debian's source package of the version installed for Linux builds.
if [[ ! -f $prefix/lib/libpng16.a ]]; then
  version=$(dpkg-query -W -f='${source:Version}' libpng-dev)
  apt_dir=$work/apt
  mkdir -p "$apt_dir/lists/partial"
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # The source archives are the machine's own package sources for this release (deb-src beside
  # each deb entry whose suite is the release's), so the script names no server of its own.
  mkdir -p "$apt_dir/parts"
  shopt -s nullglob
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $list ]] || continue
    awk -v release="$codename" '$1 == "deb" && $0 ~ ("[[:space:]]" release "(-[a-z]+)?[[:space:]]") {
      $1 = "deb-src"; print }' "$list"
  done >"$apt_dir/sources.list"
  for list in /etc/apt/sources.list.d/*.sources; do
    awk -v release="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
      $0 ~ ("Suites:[^\n]*" release) && $0 ~ /Types:[^\n]*deb/ {
        sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$list"
  done >"$apt_dir/parts/release.sources"
  shopt -u nullglob
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o APT::Sandbox::User=root)
  apt-get -q "${apt_options[@]}" update >/dev/null
  # The installed version first; the release's own when the archive no longer serves that one
  # (the same upstream libpng, without the latest security patches).
  (cd "$work" && { apt-get -q "${apt_options[@]}" source --download-only "libpng1.6=$version" \
    >/dev/null 2>&1 || apt-get -q "${apt_options[@]}" source --download-only "libpng1.6/$codename" \
    >/dev/null; })
  rm -rf "$work/libpng"
  mkdir -p "$work/libpng"
  tar -xf "$(ls "$work"/libpng1.6_*.orig.tar.* | head -n 1)" -C "$work/libpng" --strip-components=1
  debian=$(ls "$work"/libpng1.6_*.debian.tar.* | head -n 1)
  tar -xf "$debian" -C "$work/libpng"
  if [[ -f $work/libpng/debian/patches/series ]]; then
    while read -r patch; do
      [[ -z $patch || $patch == \#* ]] && continue
      patch -s -d "$work/libpng" -p1 <"$work/libpng/debian/patches/$patch"
    done <"$work/libpng/debian/patches/series"
  fi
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
