// Symbol visibility of the stand-in's shared library (the project builds with
// hidden visibility by default; the runtime's entry points must be seen by the
// plug-in and the test host, which share one stand-in device).
#pragma once

#if defined(_WIN32)
#  if defined(ORVIX_CUDA_STANDIN_BUILDING)
#    define ORVIX_CUDA_STANDIN_API __declspec(dllexport)
#  else
#    define ORVIX_CUDA_STANDIN_API __declspec(dllimport)
#  endif
#else
#  define ORVIX_CUDA_STANDIN_API __attribute__((visibility("default")))
#endif
