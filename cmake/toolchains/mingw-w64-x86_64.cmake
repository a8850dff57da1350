# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads flavour: std::thread
# and std::mutex need it). Tests run under Wine through the cross-compiling emulator.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
#         -DORVIX_WINDOWS_DEPS=<prefix holding the cross-built pugixml, GoogleTest and nlohmann/json>
# scripts/windows_deps.sh makes that prefix from Debian's packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVIX_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come only from the MinGW sysroot and the dependency prefix,
# never from the Linux system.
set(ORVIX_WINDOWS_DEPS "$ENV{ORVIX_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built dependencies")
set(CMAKE_FIND_ROOT_PATH /usr/${ORVIX_MINGW_TRIPLE} ${ORVIX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its own C and C++ runtime and winpthread, so a host loads the plug-in (and
# Wine runs a test) with no MinGW DLL on any search path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

find_program(ORVIX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORVIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVIX_WINE})
endif()
