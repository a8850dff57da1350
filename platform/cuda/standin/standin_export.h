// Symbol visibility of the stand-in's entry points. The stand-in is built twice:
//   - inside each plug-in module (ORVIX_CUDA_STANDIN_PRIVATE): hidden, so the plug-in always
//     reaches its own copy, whatever other CUDA runtime the host's process has loaded;
//   - as a test-only shared library that a test program and the plug-ins it loads share, with
//     the test controls (ORVIX_CUDA_STANDIN_SHARED_BUILD while compiling it).
// Only functions cross the boundary, so callers need no dllimport: on Windows a call reaches the
// test library through its import library's thunk.
#pragma once

#if defined(_WIN32)
#  if defined(ORVIX_CUDA_STANDIN_SHARED_BUILD)
#    define ORVIX_CUDA_STANDIN_API __declspec(dllexport)
#  else
#    define ORVIX_CUDA_STANDIN_API
#  endif
#elif defined(ORVIX_CUDA_STANDIN_PRIVATE)
#  define ORVIX_CUDA_STANDIN_API
#else
#  define ORVIX_CUDA_STANDIN_API __attribute__((visibility("default")))
#endif
