// Big-endian reads and a little-endian write of the fixed-width fields of compressed-video records and
// length prefixes. Any thread.
#pragma once

#include <cstdint>

// 0 for a null pointer.
uint32_t ReadBigEndian16(const uint8_t* p);
uint32_t ReadBigEndian24(const uint8_t* p);
uint32_t ReadBigEndian32(const uint8_t* p);
// An n-byte big-endian value, n = 1 .. 4.
uint32_t ReadBigEndian(const uint8_t* p, int n);
// Nothing for a null pointer.
void WriteLittleEndian32(uint8_t* p, uint32_t value);
