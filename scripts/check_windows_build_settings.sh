#!/usr/bin/env bash
# Checks what the shipping Windows build (MSVC and nvcc, which CI machines lack) is told: the C and
# C++ runtimes linked statically, for nvcc's host compiler too; sources read as UTF-8; NOMINMAX; zlib
# and pugixml linked statically (a pugixml without its static library stops the build); every
# plug-in bundle compiles the plug-in's own DllMain in, so the C runtime's default one never wins.
# The settings of cmake/OrvixWindowsBuild.cmake are applied as MSVC would see them, with CMake's
# own commands recorded instead of run, and the build must apply them before it makes any target.
#   bash scripts/check_windows_build_settings.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/check.cmake" <<'CHECK'
function(add_compile_options)
  set_property(GLOBAL APPEND PROPERTY RECORDED_OPTIONS ${ARGN})
endfunction()
function(add_compile_definitions)
  set_property(GLOBAL APPEND PROPERTY RECORDED_DEFINITIONS ${ARGN})
endfunction()
function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(FATAL_ERROR "check_windows_build_settings: ${what} is '${actual}', not '${expected}'")
  endif()
endfunction()

set(MSVC TRUE)
set(WIN32 TRUE)
include(${SOURCE}/cmake/OrvixWindowsBuild.cmake)
orvix_apply_windows_build_settings()
get_property(options GLOBAL PROPERTY RECORDED_OPTIONS)
get_property(definitions GLOBAL PROPERTY RECORDED_DEFINITIONS)
expect("the MSVC runtime" "${CMAKE_MSVC_RUNTIME_LIBRARY}" "MultiThreaded$<$<CONFIG:Debug>:Debug>")
expect("the MSVC compile options" "${options}"
       "$<$<COMPILE_LANGUAGE:C,CXX>:/utf-8>;$<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=/utf-8>")
expect("the Windows definitions" "${definitions}" "NOMINMAX")
expect("static zlib" "${ZLIB_USE_STATIC_LIBS}" "ON")

# CMake passes the runtime choice to nvcc's host compiler itself.
file(READ ${CMAKE_ROOT}/Modules/Platform/Windows-NVIDIA-CUDA.cmake nvcc_rules)
string(REGEX MATCH "CMAKE_CUDA_COMPILE_OPTIONS_MSVC_RUNTIME_LIBRARY_MultiThreaded +-Xcompiler=-MT\\)" mt "${nvcc_rules}")
if(NOT mt)
  message(FATAL_ERROR "check_windows_build_settings: this CMake does not pass the static runtime to nvcc")
endif()

# The build applies the settings before its first target, under the policy that honours them.
file(READ ${SOURCE}/CMakeLists.txt top)
string(REGEX MATCH "cmake_minimum_required\\(VERSION ([0-9]+)\\.([0-9]+)" minimum "${top}")
if(CMAKE_MATCH_1 LESS 3 OR (CMAKE_MATCH_1 EQUAL 3 AND CMAKE_MATCH_2 LESS 15))
  message(FATAL_ERROR "check_windows_build_settings: CMake before 3.15 ignores CMAKE_MSVC_RUNTIME_LIBRARY")
endif()
string(FIND "${top}" "orvix_apply_windows_build_settings()" applied)
string(REGEX MATCH "(add_subdirectory|add_library|add_executable)\\(" first_target "${top}")
string(FIND "${top}" "${first_target}" first)
if(applied EQUAL -1 OR applied GREATER first)
  message(FATAL_ERROR "check_windows_build_settings: CMakeLists.txt does not apply the settings before its targets")
endif()

# Every bundle carries the plug-in's DllMain as one of its own objects.
function(target_sources target)
  set_property(GLOBAL APPEND PROPERTY RECORDED_SOURCES ${ARGN})
endfunction()
set(PROJECT_SOURCE_DIR ${SOURCE})
include(${SOURCE}/cmake/OrvixBundle.cmake)
orvix_link_module_entry(bundle)
get_property(sources GLOBAL PROPERTY RECORDED_SOURCES)
expect("what a bundle compiles in" "${sources}" "PRIVATE;${SOURCE}/platform/os/windows/ModuleEntryWindows.cpp")
if(NOT EXISTS ${SOURCE}/platform/os/windows/ModuleEntryWindows.cpp)
  message(FATAL_ERROR "check_windows_build_settings: the plug-in's DllMain source is missing")
endif()
file(READ ${SOURCE}/cmake/OrvixBundle.cmake bundle_rules)
string(FIND "${bundle_rules}" "function(orvix_add_effect_bundle " start)
string(SUBSTRING "${bundle_rules}" ${start} -1 bundle_function)
string(FIND "${bundle_function}" "endfunction()" end)
string(SUBSTRING "${bundle_function}" 0 ${end} bundle_function)
string(FIND "${bundle_function}" "\n  orvix_link_module_entry(\${target})\n" linked)
if(start EQUAL -1 OR linked EQUAL -1)
  message(FATAL_ERROR "check_windows_build_settings: orvix_add_effect_bundle does not compile the plug-in's DllMain in")
endif()
CHECK
cmake -DSOURCE="$PWD" -P "$work/check.cmake"

# The pugixml check, in a configure run of its own with a pugixml that has its DLL only, then with
# its static library too: the first must stop, the second must pass. The build runs it right after
# finding pugixml (the libraries that use pugixml take its static target wherever there is one).
mkdir -p "$work/pugixml"
cat >"$work/pugixml/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.20)
project(pugixml_check NONE)
set(WIN32 TRUE)
include(${SOURCE}/cmake/OrvixWindowsBuild.cmake)
add_library(pugixml::shared SHARED IMPORTED)
add_library(pugixml::pugixml INTERFACE IMPORTED)
target_link_libraries(pugixml::pugixml INTERFACE pugixml::shared)
if(WITH_STATIC)
  add_library(pugixml::static STATIC IMPORTED)
endif()
orvix_check_windows_pugixml()
PROJECT
if cmake -S "$work/pugixml" -B "$work/pugixml/dll-only" -DSOURCE="$PWD" -DWITH_STATIC=OFF >/dev/null 2>&1; then
  echo "check_windows_build_settings: a pugixml with its DLL only does not stop the Windows build" >&2
  exit 1
fi
cmake -S "$work/pugixml" -B "$work/pugixml/static" -DSOURCE="$PWD" -DWITH_STATIC=ON >/dev/null
if ! grep -A1 -x 'find_package(pugixml REQUIRED)' CMakeLists.txt | grep -qx 'orvix_check_windows_pugixml()'; then
  echo "check_windows_build_settings: CMakeLists.txt does not check pugixml right after finding it" >&2
  exit 1
fi

# Nothing may choose another runtime for one target or source.
if grep -rnE --include=CMakeLists.txt --include='*.cmake' \
     '(^|[^_])MSVC_RUNTIME_LIBRARY|[/-]MDd?([^A-Za-z]|$)' . --exclude-dir='build*' |
   grep -v 'cmake/OrvixWindowsBuild.cmake'; then
  echo "check_windows_build_settings: a runtime is chosen outside cmake/OrvixWindowsBuild.cmake" >&2
  exit 1
fi
echo "check_windows_build_settings: OK"
