// The instruction set kernel code is compiled for. A kernel source may be built
// twice, for the x86-64 baseline and for x86-64-v3 (AVX2, FMA), with the faster
// build chosen at run time. Every function a kernel source compiles goes into an
// inline namespace named after its instruction set, so the two builds never
// share a function: the linker would otherwise keep one of two same-named inline
// functions, and an AVX2 copy could then run on a CPU without AVX2.
#pragma once

#ifndef ORVIX_STANDIN_ISA
#define ORVIX_STANDIN_ISA isa_baseline
#endif
