// Fixed-width fields of compressed-video records: the big-endian fields and length prefixes of the ISO media
// file format and of Annex B's neighbours, a little-endian write, and the search for a box's four-character
// tag. Any thread.
#pragma once

#include <windows.h>

#include <cstdint>

inline uint16_t ReadUInt16BE(const BYTE* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t ReadUInt32BE(const BYTE* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// An n-byte big-endian value, n = 1 .. 4: a length prefix of nalLengthSize bytes.
inline uint32_t ReadUIntBE(const BYTE* p, int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | p[i];
    return value;
}

inline void WriteUInt16BE(BYTE* p, uint32_t value)
{
    p[0] = static_cast<BYTE>(value >> 8);
    p[1] = static_cast<BYTE>(value);
}

inline void WriteUInt32BE(BYTE* p, uint32_t value)
{
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
}

inline void WriteUInt32LE(BYTE* p, uint32_t value)
{
    p[0] = static_cast<BYTE>(value);
    p[1] = static_cast<BYTE>(value >> 8);
    p[2] = static_cast<BYTE>(value >> 16);
    p[3] = static_cast<BYTE>(value >> 24);
}

// A box tag as a big-endian number: 'hvcC' reads as the bytes h v c C.
constexpr uint32_t MakeTag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// The first byte of the first occurrence of the tag's four bytes in [first, end), or null.
const BYTE* FindTag(const BYTE* first, const BYTE* end, uint32_t tag);
