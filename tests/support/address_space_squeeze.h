// Takes the address space of this process while it lives, but for about `leave` bytes, so that a test can
// see what code does when memory runs out. It is meant for 32-bit processes. The thread that made it
// destroys it.
#pragma once

#include <cstddef>
#include <vector>

class AddressSpaceSqueeze {
public:
    explicit AddressSpaceSqueeze(size_t leave);
    ~AddressSpaceSqueeze();
    AddressSpaceSqueeze(const AddressSpaceSqueeze&) = delete;
    AddressSpaceSqueeze& operator=(const AddressSpaceSqueeze&) = delete;

    size_t Taken() const;

private:
    std::vector<void*> m_Taken;
};
