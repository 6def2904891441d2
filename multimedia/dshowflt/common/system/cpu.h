// The processor-feature probe that decides which code paths may run. Any thread.
#pragma once

// 5 with AVX, 4 with SSE4.1, 3 with SSE, 1 with MMX, 0 with none of these or when CPUID faults. Probed once.
int GetCpuFeatureLevel();

// The level that CPUID leaf 1's ECX and EDX give.
int CpuFeatureLevelFromCpuid(unsigned ecx, unsigned edx);
