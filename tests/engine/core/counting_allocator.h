// The allocations that this program makes through operator new (the runtime and the plug-in module have
// allocators of their own), counted for the tests that an encoder allocates nothing while it streams and
// leaves nothing behind. Any thread may allocate; one test thread at a time asks.
#pragma once

#include <cstddef>
#include <vector>

long CountAllocations();  // all so far
long LiveAllocations();   // those not yet freed
// The nothrow forms fail while set.
void FailNothrowAllocations(bool fail);

// One allocation: the thread that made it and the bytes it asked for.
struct NotedAllocation {
    unsigned long thread;
    size_t size;
};
// Notes the allocations from now on, forgetting those noted before; the first few dozen are kept.
void StartNotingAllocations();
// Stops noting and gives what was kept, so that a test can say what allocated.
std::vector<NotedAllocation> StopNotingAllocations();
