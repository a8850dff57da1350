# How the plug-in is compiled for Windows, in one place: the build applies it and
# scripts/check_windows_build_settings.sh checks it (the Linux machines that run CI have no MSVC).
#
# The shipping Windows build (MSVC, with nvcc for the kernels):
# - links the C and C++ runtimes statically (/MT). A host that loaded an older Visual C++ runtime
#   of its own would otherwise be handed to the plug-in (std::mutex from Visual Studio 2022 17.10 on
#   crashes on older runtimes), and a machine without the runtime could not load the plug-in at
#   all; Contents/Win64 holds the .ofx alone. CMake hands the same choice to nvcc's host compiler
#   (-Xcompiler=-MT), so the kernels' objects agree with the rest;
# - reads the sources as UTF-8 (/utf-8, and -Xcompiler=/utf-8 for nvcc), so the log's "✓" and "—"
#   keep their bytes instead of passing through the build machine's code page.
# Every Windows build links zlib and pugixml statically (ZLIB_USE_STATIC_LIBS; pugixml's static
# target, and no build at all when only its DLL is found): a DLL of either would have to sit beside
# the .ofx, where Windows does not look for a module a host loads. Those libraries must be built
# with the same static runtime (/MT: vcpkg's x64-windows-static triplet, for one); a static library
# built for /MD does not link into a /MT build.
# Every Windows build defines NOMINMAX: windows.h then leaves std::min and std::max alone.
set(ORVIX_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
set(ORVIX_MSVC_COMPILE_OPTIONS "$<$<COMPILE_LANGUAGE:C,CXX>:/utf-8>" "$<$<COMPILE_LANGUAGE:CUDA>:-Xcompiler=/utf-8>")
set(ORVIX_WINDOWS_DEFINITIONS NOMINMAX)

# Called at the top of the build, before any target exists.
macro(orvix_apply_windows_build_settings)
  if(MSVC)
    set(CMAKE_MSVC_RUNTIME_LIBRARY "${ORVIX_MSVC_RUNTIME_LIBRARY}")
    add_compile_options(${ORVIX_MSVC_COMPILE_OPTIONS})
  endif()
  if(WIN32)
    add_compile_definitions(${ORVIX_WINDOWS_DEFINITIONS})
    set(ZLIB_USE_STATIC_LIBS ON)
  endif()
endmacro()

# Called right after find_package(pugixml).
function(orvix_check_windows_pugixml)
  if(WIN32 AND NOT TARGET pugixml::static)
    message(FATAL_ERROR "The Windows plug-in links pugixml statically, and the pugixml found has no static "
                        "library (pugixml::static): build or install it as a static library.")
  endif()
endfunction()
