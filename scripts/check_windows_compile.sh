#!/usr/bin/env bash
# Compiles every host-side source of the CUDA flavour's Windows build (the Windows OS layer, the
# framework and the support layer, against the real CUDA runtime headers) with the MinGW-w64 cross
# compiler. Syntax and types only: the shipping Windows build uses MSVC and nvcc. The CPU flavour is
# built and tested for Windows in full by scripts/test_windows.sh; this adds the real CUDA headers.
set -euo pipefail
cd "$(dirname "$0")/.."

cxx=${MINGW_CXX:-$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++ || true)}
if [ -z "$cxx" ]; then
  echo "check_windows_compile: no MinGW-w64 compiler" >&2
  exit 1
fi
cuda_include=${CUDA_INCLUDE:-/usr/local/cuda/include}

# Third-party headers only, so the cross compiler never sees the Linux system headers.
third_party=$(mktemp -d)
trap 'rm -rf "$third_party"' EXIT
ln -s /usr/include/pugixml.hpp /usr/include/pugiconfig.hpp "$third_party/"
ln -s /usr/include/nlohmann "$third_party/nlohmann"

sources=(platform/os/Paths.cpp platform/os/FileReplaceInjection.cpp platform/os/ProcessExit.cpp platform/os/windows/*.cpp
         src/core/*.cpp src/definition/*.cpp ofx/support/*.cpp src/plugin/*.cpp src/render/*.cpp src/render/kernels/*.cpp
         src/audio/*.cpp src/presets/*.cpp src/overlays/*.cpp
         tests/audio/fake/FakeAnalysisProgram.cpp tests/audio/fake/FakeProcessWindows.cpp
         tests/audio/support/AudioTestWindows.cpp)
flags=(-std=c++17 -Wall -Wextra -Werror -fsyntax-only -DORVIX_CUDA_RUNTIME=1 -DNOMINMAX
       -Iplatform -Isrc -Iofx/include -Iofx/support -Iplatform/cuda
       -isystem "$third_party" -isystem "$cuda_include")
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c '"$0" "$@" {} || exit 255' "$cxx" "${flags[@]}"
echo "check_windows_compile: OK (${#sources[@]} sources)"
