/*
 * One LONG holds the count, touched by interlocked calls alone; the read exchanges 0 for 0, which
 * changes nothing.
 */
#include "platform/mf/module_counter.h"

namespace MediaFoundationSamples {

namespace {

LONG volatile g_nModuleLocks = 0;

}  // namespace

void LockModule()
{
    InterlockedIncrement(&g_nModuleLocks);
}

void UnlockModule()
{
    InterlockedDecrement(&g_nModuleLocks);
}

LONG GetModuleLockCount()
{
    return InterlockedCompareExchange(&g_nModuleLocks, 0, 0);
}

}  // namespace MediaFoundationSamples
