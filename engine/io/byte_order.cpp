/*
 * Folds bytes into an integer most significant first and stores one least significant first, byte
 * by byte, so neither the host's byte order nor the pointer's alignment matters.
 */
#include "engine/io/byte_order.h"

uint32_t ReadBigEndian(const uint8_t* p, int n)
{
    if (!p) {
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        // Bytes 12 34 give 0x12, then 0x1234.
        v = v << 8 | p[i];
    }
    return v;
}

uint32_t ReadBigEndian16(const uint8_t* p)
{
    return ReadBigEndian(p, 2);
}
uint32_t ReadBigEndian24(const uint8_t* p)
{
    return ReadBigEndian(p, 3);
}
uint32_t ReadBigEndian32(const uint8_t* p)
{
    return ReadBigEndian(p, 4);
}

void WriteLittleEndian32(uint8_t* p, uint32_t value)
{
    if (p) {
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        p[2] = static_cast<uint8_t>(value >> 16);
        p[3] = static_cast<uint8_t>(value >> 24);
    }
}
