// RGB565 and RGB555 pixels as three components scaled to 8 bits (blue and red: the 5-bit value << 3; green:
// the 6-bit value << 2 in RGB565, the 5-bit value << 3 in RGB555), packed back by dropping the low bits, so
// bit 15 of a packed RGB555 pixel is 0. Internal to the resampler.
#pragma once

#include <cstdint>

template <bool k565>
struct Rgb16Components {
    static constexpr int kGreenBits = k565 ? 6 : 5;
    static constexpr int kRedShift = k565 ? 11 : 10;

    // Component 0 blue, 1 green, 2 red.
    static unsigned Get(unsigned pixel, int component)
    {
        switch (component) {
        case 0: return (pixel & 0x1F) << 3;
        case 1: return ((pixel >> 5) & ((1u << kGreenBits) - 1)) << (8 - kGreenBits);
        default: return ((pixel >> kRedShift) & 0x1F) << 3;
        }
    }
    static unsigned Pack(unsigned blue, unsigned green, unsigned red)
    {
        return blue >> 3 | (green >> (8 - kGreenBits)) << 5 | (red >> 3) << kRedShift;
    }
};

inline unsigned ReadPixel16(const uint8_t* row, int i)
{
    return row[2 * i] | row[2 * i + 1] << 8;
}
inline void WritePixel16(uint8_t* row, int i, unsigned v)
{
    row[2 * i] = static_cast<uint8_t>(v);
    row[2 * i + 1] = static_cast<uint8_t>(v >> 8);
}
