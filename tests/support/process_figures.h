// The figures of this process that must stay flat while code is used over and over: memory, handles and
// threads. Any thread may measure; the figures are a snapshot of the whole process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Wine answers GetProcessMemoryInfo and GetProcessHandleCount with zeros, so memory is the sum of the
// committed private regions of the address space, and handles are counted one by one in the table. The
// heaps keep freed blocks committed for reuse, in amounts that depend on the order of what was freed, so
// those free blocks are counted apart; the bytes in use in the heaps are exact.
struct ProcessFigures {
    uint64_t committedBytes = 0;  // committed private memory, the heaps' free blocks included
    uint64_t heapFreeBytes = 0;   // committed and free in the heaps
    uint64_t heapBytes = 0;       // in use in the heaps
    DWORD handles = 0;
    DWORD threads = 0;

    // What the process holds apart from the heaps' reserve.
    uint64_t HeldBytes() const { return committedBytes > heapFreeBytes ? committedBytes - heapFreeBytes : 0; }
};
ProcessFigures MeasureProcess();
std::string ToString(const ProcessFigures& figures);
