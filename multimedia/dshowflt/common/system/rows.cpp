#include "common/system/rows.h"

#include <cstring>

int CopyRows(const void* source, int sourcePitch, void* destination, int destinationPitch, int rows,
             int rowBytes)
{
    if (!source || !destination) {
        return -1;
    }
    if (rows <= 0 || rowBytes <= 0) {
        return 0;
    }
    const auto* from = static_cast<const unsigned char*>(source);
    auto* to = static_cast<unsigned char*>(destination);
    // Only tight, top-down rows are one block; a negative pitch would start the block before the given
    // address.
    if (sourcePitch == rowBytes && destinationPitch == rowBytes) {
        std::memcpy(to, from, static_cast<size_t>(rows) * rowBytes);
        return 0;
    }
    for (int row = 0; row < rows; ++row) {
        std::memcpy(to, from, rowBytes);
        from += sourcePitch;
        to += destinationPitch;
    }
    return 0;
}

void FlipCopyRows(void* destination, const void* source, int rowBytes, int rows)
{
    if (!destination || !source || rows <= 0 || rowBytes <= 0) {
        return;
    }
    const auto* from = static_cast<const unsigned char*>(source) + static_cast<size_t>(rows - 1) * rowBytes;
    auto* to = static_cast<unsigned char*>(destination);
    for (int row = 0; row < rows; ++row, from -= rowBytes, to += rowBytes) {
        std::memcpy(to, from, rowBytes);
    }
}
