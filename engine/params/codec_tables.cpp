#include "engine/params/codec_tables.h"

#include <mfxdefs.h>
#include <mfxstructures.h>

namespace {

constexpr GUID FourccSubtype(uint32_t fourcc)
{
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr uint32_t Fourcc(const char (&c)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24;
}

constexpr GUID kSubtypeMpeg2Video = {
    0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
constexpr GUID kSubtypeRgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct CodecRow {
    uint32_t codec;
    int8_t profile;  // -1: any profile
    GUID subtype;
    uint32_t variant;
};
constexpr CodecRow kCodecRows[] = {
    {Fourcc("AVC "), -1, FourccSubtype(Fourcc("h264")), 0},
    {Fourcc("AVC "), -1, FourccSubtype(Fourcc("avc1")), 1},
    {Fourcc("MPG2"), -1, kSubtypeMpeg2Video, 0},
};

struct ColorRow {
    uint32_t fourcc;
    GUID subtype;
    uint16_t bits;
    uint32_t compression;
};
constexpr ColorRow kColorRows[] = {
    {Fourcc("YV12"), FourccSubtype(Fourcc("YV12")), 12, Fourcc("YV12")},
    {Fourcc("NV12"), FourccSubtype(Fourcc("NV12")), 12, Fourcc("NV12")},
    {Fourcc("YUY2"), FourccSubtype(Fourcc("YUY2")), 16, Fourcc("YUY2")},
    {Fourcc("RGB3"), kSubtypeRgb32, 32, 0},
    {Fourcc("P010"), FourccSubtype(Fourcc("P010")), 24, Fourcc("P010")},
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
