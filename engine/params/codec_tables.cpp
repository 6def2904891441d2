/*
 * Answers format questions by linear search over two constant tables, one for codec subtypes and
 * one for colour formats. The three colour getters share one row lookup, so they agree on which
 * formats are known. Returned GUID pointers refer to static rows and must not be freed.
 */
#include "engine/params/codec_tables.h"

#include <mfxdefs.h>
#include <mfxstructures.h>

#include "common/media/guids.h"

namespace {

// MEDIASUBTYPE_MPEG2_VIDEO, spelt out for the constant table.
constexpr GUID kSubtypeMpeg2Video = {
    0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
constexpr GUID kSubtypeRgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct CodecRow {
    uint32_t codec;
    int8_t profile;  // -1: any profile
    GUID subtype;
    uint32_t variant;
};
// A codec may have several rows, told apart by variant: "AVC " with variant 1 gives avc1, with
// variant 2 nothing.
constexpr CodecRow kCodecRows[] = {
    {MakeFourcc("AVC "), -1, FourccSubtype(MakeFourcc("h264")), 0},
    {MakeFourcc("AVC "), -1, FourccSubtype(MakeFourcc("avc1")), 1},
    {MakeFourcc("MPG2"), -1, kSubtypeMpeg2Video, 0},
};

struct ColorRow {
    uint32_t fourcc;
    GUID subtype;
    uint16_t bits;
    uint32_t compression;
};
// bits is the average storage per pixel. A 4:2:0 picture has 1.5 samples per pixel, so NV12 takes
// 8 × 1.5 = 12 and P010, with 16-bit samples, 24.
constexpr ColorRow kColorRows[] = {
    {MakeFourcc("YV12"), FourccSubtype(MakeFourcc("YV12")), 12, MakeFourcc("YV12")},
    {MakeFourcc("NV12"), FourccSubtype(MakeFourcc("NV12")), 12, MakeFourcc("NV12")},
    {MakeFourcc("YUY2"), FourccSubtype(MakeFourcc("YUY2")), 16, MakeFourcc("YUY2")},
    {MakeFourcc("RGB3"), kSubtypeRgb32, 32, 0},
    {MakeFourcc("P010"), FourccSubtype(MakeFourcc("P010")), 24, MakeFourcc("P010")},
};

const ColorRow* FindColorRow(uint32_t fourcc)
{
    for (const ColorRow& row : kColorRows) {
        if (row.fourcc == fourcc) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

const GUID* GetCodecSubtype(uint32_t codec, uint16_t profile, uint32_t variant)
{
    for (const CodecRow& row : kCodecRows) {
        if (row.codec == codec && row.variant == variant && (row.profile == -1 || row.profile == profile)) {
            return &row.subtype;
        }
    }
    return nullptr;
}

const GUID* GetColorFormatSubtype(uint32_t fourcc)
{
    const ColorRow* row = FindColorRow(fourcc);
    return row ? &row->subtype : nullptr;
}

// RGB3 also yields 0, the value of BI_RGB, so 0 alone does not mark an unknown format.
uint32_t GetColorFormatCompression(uint32_t fourcc)
{
    const ColorRow* row = FindColorRow(fourcc);
    return row ? row->compression : 0;
}

uint16_t GetColorFormatBits(uint32_t fourcc)
{
    const ColorRow* row = FindColorRow(fourcc);
    return row ? row->bits : 0;
}
