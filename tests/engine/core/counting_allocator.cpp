/*
 * Replaces the program's global operator new and delete with versions over malloc and free that
 * keep atomic totals, so a test can compare counts around a stretch of code. Each request made
 * through new is counted, offered to a fixed table of notes and then passed to Allocate, while the
 * delete forms end in Free, which lowers the live count. Notes are taken only between
 * StartNotingAllocations and StopNotingAllocations, and the latter copies the table out.
 */
#include "tests/engine/core/counting_allocator.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_nAllocations{0};
std::atomic<long> g_nLive{0};
std::atomic<bool> g_bFailNothrow{false};

// Written by whichever thread allocates, read once noting has stopped.
struct Note {
    std::atomic<unsigned long> thread{0};
    std::atomic<size_t> size{0};
};
// A fixed array, because notes are taken inside operator new, where a growing container would call
// back into it.
constexpr int NOTES = 64;
Note g_Notes[NOTES];
std::atomic<int> g_nNotes{0};
std::atomic<bool> g_bNoting{false};

void NoteAllocation(size_t size)
{
    if (!g_bNoting.load(std::memory_order_relaxed)) {
        return;
    }
    // The index keeps rising past the table's end: the 65th request gets 64 and is dropped, and
    // the reader clamps the count.
    const int i = g_nNotes.fetch_add(1, std::memory_order_relaxed);
    if (i < NOTES) {
        g_Notes[i].thread.store(GetCurrentThreadId(), std::memory_order_relaxed);
        g_Notes[i].size.store(size, std::memory_order_relaxed);
    }
}
}  // namespace

void FailNothrowAllocations(bool fail)
{
    g_bFailNothrow = fail;
}

long CountAllocations()
{
    return g_nAllocations.load();
}

long LiveAllocations()
{
    return g_nLive.load();
}

void StartNotingAllocations()
{
    g_nNotes = 0;
    g_bNoting = true;
}

std::vector<NotedAllocation> StopNotingAllocations()
{
    // Cleared before the vector grows, since push_back allocates through the same operator new and
    // would be noted too.
    g_bNoting = false;
    std::vector<NotedAllocation> notes;
    const int count = g_nNotes.load() < NOTES ? g_nNotes.load() : NOTES;
    for (int i = 0; i < count; ++i) {
        notes.push_back({g_Notes[i].thread.load(), g_Notes[i].size.load()});
    }
    return notes;
}

namespace {

void* Allocate(size_t size)
{
    // malloc(0) may return null, which would look like a failure, so an empty request takes one
    // byte.
    void* p = std::malloc(size ? size : 1);
    if (p) {
        g_nLive.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void Free(void* p)
{
    if (p) {
        g_nLive.fetch_sub(1, std::memory_order_relaxed);
        std::free(p);
    }
}

}  // namespace

void* operator new(size_t size)
{
    // Counted before the attempt, so a failed request raises this total but not the live count.
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    NoteAllocation(size);
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    NoteAllocation(size);
    return g_bFailNothrow ? nullptr : Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Free(p);
}
