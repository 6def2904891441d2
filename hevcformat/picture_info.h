// What the parameter-set parser condenses from a stream's VPS, SPS and PPS: the displayed picture size, frame
// rate, bit depths, sample aspect ratio, interlacing, profile and level.
#pragma once

#include <cstdint>

struct PictureInfo {
    int32_t width;   // displayed, in luma samples
    int32_t height;  // displayed, in luma samples
    double frameRate;
    uint32_t lumaBitDepth;
    uint32_t chromaBitDepth;
    uint32_t hasSampleAspect;
    uint32_t sampleAspectX;
    uint32_t sampleAspectY;
    uint32_t hasDisplayAspect;  // never set from an H.265 stream
    uint32_t displayAspectX;
    uint32_t displayAspectY;
    uint32_t bitRate;  // never set from an H.265 stream
    uint32_t interlaced;
    uint32_t reserved[2];  // 0 and 1 from an H.265 stream; nothing reads them
    uint32_t profileIdc;
    uint32_t levelIdc;
};
