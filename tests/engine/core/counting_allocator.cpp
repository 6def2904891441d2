// Counts the allocations that this program makes through operator new, for the test that steady encoding
// allocates nothing, and lets a test make every allocation that may fail (the nothrow forms) fail.
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_nAllocations{0};
std::atomic<long> g_nLive{0};
std::atomic<bool> g_bFailNothrow{false};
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

namespace {

void* Allocate(size_t size)
{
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
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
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
