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
  endif()
endmacro()
