#!/usr/bin/env bash
# Cross-builds the Windows build's dependencies from Debian's packages into one prefix:
#   pugixml      Debian's source package (fetched with apt through a private deb-src list)
#   GoogleTest   the sources libgtest-dev ships in /usr/src/googletest
#   libpng       Debian's source package, the same way (the test host writes PNG frames)
#   nlohmann     the header-only library and CMake package of nlohmann-json3-dev
# zlib comes from libz-mingw-w64-dev inside the MinGW sysroot and needs nothing here.
#   bash scripts/windows_deps.sh <prefix>        (default build-windows/deps)
# Does nothing for a dependency already installed in the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=$(realpath -m "${1:-build-windows/deps}")
work="$prefix/.work"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
mkdir -p "$prefix" "$work"

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cross_build() {  # <source> <build> [cmake options...]
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "${launcher[@]}" "$@" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
  cmake --install "$build" >/dev/null
}

fetch_source() {  # <source package>: unpacks it under $work/<package> and prints its folder
  local package=$1
  # The same archive as the machine's own apt sources, as a deb-src entry in a private list, so the
  # machine's apt configuration is left as it was.
  local apt_dir="$work/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/$package"
  local suite
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src http://deb.debian.org/debian $suite main" >"$apt_dir/sources.list"
  local apt_options=(-q -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
               -o APT::Sandbox::User=root)
  [ -f "$apt_dir/lists/updated" ] || { apt-get "${apt_options[@]}" update >/dev/null && touch "$apt_dir/lists/updated"; }
  (cd "$work/$package" && apt-get "${apt_options[@]}" source "$package" >/dev/null 2>&1)
  local source_dir
  source_dir=$(find "$work/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$source_dir" ] || { echo "windows_deps: $package sources not fetched" >&2; exit 1; }
  echo "$source_dir"
}

if [ ! -f "$prefix/include/pugixml.hpp" ]; then
  source_dir=$(fetch_source pugixml)
  cross_build "$source_dir" "$work/pugixml-build" -DPUGIXML_BUILD_TESTS=OFF
  echo "windows_deps: pugixml $(basename "$source_dir")"
fi

if [ ! -f "$prefix/include/png.h" ]; then
  source_dir=$(fetch_source libpng1.6)
  cross_build "$source_dir" "$work/libpng-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON
  echo "windows_deps: libpng $(basename "$source_dir")"
fi

if [ ! -f "$prefix/include/gtest/gtest.h" ]; then
  cross_build /usr/src/googletest "$work/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  echo "windows_deps: googletest from /usr/src/googletest"
fi

if [ ! -f "$prefix/include/nlohmann/json.hpp" ]; then
  # The package config finds its headers relative to itself, so both are copied side by side.
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  echo "windows_deps: nlohmann/json headers"
fi
