// Which build of the kernels the CPU stand-in runs. On x86-64 the kernel sources are compiled
// twice, for the x86-64 baseline and for x86-64-v3 (AVX2 and FMA; contraction stays off, so
// both builds round every operation alike and give the same bits). The faster build runs where
// the CPU has it, as renderers pick their per-ISA kernels.
//
// ORVIX_KERNEL_ISA=baseline in the environment forces the baseline build (read once, at the
// first launch), so that both builds can be tested on one machine.
#pragma once

enum class KernelIsa { Baseline, X86_64_V3 };

// The build kernel launches use now.
KernelIsa activeKernelIsa();

// The best build this binary has and this CPU runs, unless the environment forces the baseline.
KernelIsa preferredKernelIsa();

// Makes launches use `isa` from now on; false (and nothing changes) when this binary lacks that
// build or the CPU cannot run it. For tests that compare the builds in one process.
bool setActiveKernelIsa(KernelIsa isa);

// Whether this binary and this CPU can run `isa`.
bool kernelIsaAvailable(KernelIsa isa);

const char* kernelIsaName(KernelIsa isa);
