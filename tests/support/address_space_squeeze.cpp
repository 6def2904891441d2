/*
 * Reserves address space in fixed chunks until the system refuses, then gives back enough chunks
 * for the caller's allowance; the destructor releases the rest.
 */
#include "tests/support/address_space_squeeze.h"

#include <windows.h>

namespace {

constexpr size_t CHUNK = 16 << 20;

}  // namespace

AddressSpaceSqueeze::AddressSpaceSqueeze(size_t leave)
{
    while (void* p = VirtualAlloc(nullptr, CHUNK, MEM_RESERVE, PAGE_NOACCESS)) {
        m_Taken.push_back(p);
    }
    // Rounds up to whole chunks: a leave of 20 MiB frees two, 32 MiB.
    for (size_t freed = 0; freed < leave && !m_Taken.empty(); freed += CHUNK) {
        VirtualFree(m_Taken.back(), 0, MEM_RELEASE);
        m_Taken.pop_back();
    }
}

AddressSpaceSqueeze::~AddressSpaceSqueeze()
{
    for (void* p : m_Taken) {
        VirtualFree(p, 0, MEM_RELEASE);
    }
}

size_t AddressSpaceSqueeze::Taken() const
{
    return m_Taken.size() * CHUNK;
}
