/*
 * Walks the address space, the heaps, the possible handle values and the system's thread list in
 * turn, adding what it finds to one ProcessFigures that starts at zero. The walks follow one
 * another while other threads may run, so the figures need not belong to the same instant.
 * ToString gives sizes in whole KiB, rounded down.
 */
#include "tests/support/process_figures.h"

#include <tlhelp32.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace {

// The bytes in use and the committed free bytes of every heap of the process.
void MeasureHeaps(ProcessFigures* figures)
{
    // The 16 spare slots are for heaps created between the two calls. The second call may still
    // report more than fit, so the count is capped.
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(
        std::min<size_t>(heaps.size(), GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data())));
    for (HANDLE heap : heaps) {
        // The lock keeps other threads from changing the heap during the walk; a heap that refuses
        // it is left out.
        if (!HeapLock(heap)) {
            continue;
        }
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                figures->heapBytes += entry.cbData;
            } else if (!(entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE))) {
                figures->heapFreeBytes += entry.cbData;
            }
        }
        HeapUnlock(heap);
    }
}

}  // namespace

ProcessFigures MeasureProcess()
{
    ProcessFigures figures;
    MEMORY_BASIC_INFORMATION region{};
    for (const BYTE* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            figures.committedBytes += region.RegionSize;
        }
        // Stops if the end of a region wraps past the top of the address space, which would start
        // the walk again.
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) {
            break;
        }
        at = next;
    }
    MeasureHeaps(&figures);
    // Handles are multiples of four; the table is far smaller than this.
    for (ULONG_PTR value = 4; value < 4 * 65536; value += 4) {
        DWORD flags = 0;
        figures.handles += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    // This snapshot lists the threads of the whole system, hence the owner check below. If it
    // fails, threads stays 0.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
                ++figures.threads;
            }
        }
        CloseHandle(snapshot);
    }
    return figures;
}

std::string ToString(const ProcessFigures& figures)
{
    std::ostringstream text;
    text << figures.HeldBytes() / 1024 << " KiB held (" << figures.committedBytes / 1024 << " committed, "
         << figures.heapFreeBytes / 1024 << " free in heaps), " << figures.heapBytes / 1024
         << " KiB in use in heaps, " << figures.handles << " handles, " << figures.threads << " threads";
    return text.str();
}
