#include "common/system/cpu.h"

#include <windows.h>

#include <atomic>

#ifdef _WIN32
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace {

#ifdef _WIN32
// CPUID runs under a vectored exception handler: should the instruction fault, the handler steps over its two
// bytes and the probe reports no features.
#define KENC_STRINGIFY2(x) #x
#define KENC_STRINGIFY(x) KENC_STRINGIFY2(x)
#define KENC_ASM_NAME(name) KENC_STRINGIFY(__USER_LABEL_PREFIX__) #name

extern "C" char kenc_cpuid_instruction[];
volatile LONG g_CpuidFaulted = 0;

LONG CALLBACK OnCpuidFault(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionAddress != kenc_cpuid_instruction) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    InterlockedExchange(&g_CpuidFaulted, 1);
#ifdef _WIN64
    exception->ContextRecord->Rip += 2;
#else
    exception->ContextRecord->Eip += 2;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

__attribute__((noinline)) bool ProbeLeaf1(unsigned* ecx, unsigned* edx)
{
    PVOID handler = AddVectoredExceptionHandler(1, OnCpuidFault);
    unsigned a = 1, b = 0, c = 0, d = 0;
    asm volatile(".globl " KENC_ASM_NAME(kenc_cpuid_instruction) "\n" KENC_ASM_NAME(
                     kenc_cpuid_instruction) ":\n\tcpuid"
                 : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    if (handler) {
        RemoveVectoredExceptionHandler(handler);
    }
    if (g_CpuidFaulted) {
        return false;
    }
    *ecx = c;
    *edx = d;
    return true;
}
#else
bool ProbeLeaf1(unsigned* ecx, unsigned* edx)
{
    unsigned a = 0, b = 0;
    return __get_cpuid(1, &a, &b, ecx, edx) != 0;
}
#endif

std::atomic<int> g_CpuFeatureLevel{-1};

}  // namespace

int CpuFeatureLevelFromCpuid(unsigned ecx, unsigned edx)
{
    if (ecx & (1u << 28)) {
        return 5;
    }
    if (ecx & (1u << 19)) {
        return 4;
    }
    if (edx & (1u << 25)) {
        return 3;
    }
    if (edx & (1u << 23)) {
        return 1;
    }
    return 0;
}

int GetCpuFeatureLevel()
{
    int level = g_CpuFeatureLevel.load(std::memory_order_acquire);
    if (level < 0) {
        unsigned ecx = 0, edx = 0;
        level = ProbeLeaf1(&ecx, &edx) ? CpuFeatureLevelFromCpuid(ecx, edx) : 0;
        g_CpuFeatureLevel.store(level, std::memory_order_release);
    }
    return level;
}
