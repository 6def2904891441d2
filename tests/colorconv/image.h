// Test pictures of any video format: padded pitches and plane heights, top-down or bottom-up, in buffers of
// exactly the bytes that the format's planes span, so that AddressSanitizer sees any access beyond them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "common/media/videoformat.h"
#include "tests/support/host.h"

struct Image {
    eVIDEOFORMAT format = VIDEOFORMAT_UNKNOWN;
    int width = 0, height = 0;
    int pitch = 0;        // signed: negative for bottom-up
    int planeHeight = 0;  // rows from one plane to the next
    Bytes bytes;
    ptrdiff_t origin = 0;  // where the first row to process starts

    uint8_t* Data() { return bytes.data() + origin; }
    const uint8_t* Data() const { return bytes.data() + origin; }
    // The byte at an offset from the first row.
    uint8_t& At(ptrdiff_t offset) { return bytes.at(static_cast<size_t>(origin + offset)); }
    uint8_t At(ptrdiff_t offset) const { return bytes.at(static_cast<size_t>(origin + offset)); }
    std::string Describe() const;
};

// Bytes of one row of `width` pixels, without padding.
int RowBytes(eVIDEOFORMAT format, int width);
bool IsPlanarFormat(eVIDEOFORMAT format);
const char* FormatName(eVIDEOFORMAT format);

// A picture of random bytes. Planar pitches are even (YVU9: a multiple of 4) so that chroma rows hold their
// samples. The buffer spans the planes as ffmpeg lays them out at odd sizes, the chroma right after the luma.
Image MakeImage(eVIDEOFORMAT format, int width, int height, int pitchPadding, int planePadding, bool bottomUp,
                std::mt19937& random);
