// The resampler over arbitrary geometry: sizes, depths, formats, modes and pitch directions from the input,
// pictures allocated to their exact extent, so that a read or write outside them shows. A byte between a
// row's pixels and the next row that changes is a fault too.
#include "colorconv/resample/resample_context.h"
#include "colorconv/resample/resampler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    int Byte()
    {
        if (!size) {
            return 0;
        }
        --size;
        return *data++;
    }
};

constexpr uint8_t kGuard = 0x5A;

// A picture of `rows` rows `pitch` bytes apart (bottom-up when negative) in a block of exactly the bytes it
// spans; the bytes between rows hold the guard value.
struct Picture {
    Picture(int rowBytes, int rows, int pitch) : rowBytes(rowBytes), rows(rows), pitch(pitch)
    {
        const int stride = std::abs(pitch);
        bytes.assign(static_cast<size_t>(stride) * (rows - 1) + rowBytes, kGuard);
        first = bytes.data() + (pitch < 0 ? static_cast<ptrdiff_t>(stride) * (rows - 1) : 0);
    }
    bool GuardsIntact() const
    {
        const int stride = std::abs(pitch);
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<int>(i % stride) >= rowBytes && bytes[i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    int rowBytes, rows, pitch;
    std::vector<uint8_t> bytes;
    uint8_t* first;
};

struct Depth {
    int bits;
    eVIDEOFORMAT format;
};
constexpr Depth kDepths[] = {
    {1, VIDEOFORMAT_GRAY1},    {4, VIDEOFORMAT_PAL4},    {8, VIDEOFORMAT_GRAY8},   {12, VIDEOFORMAT_KGRY12},
    {16, VIDEOFORMAT_KGRY16},  {16, VIDEOFORMAT_RGB565}, {16, VIDEOFORMAT_RGB555}, {16, VIDEOFORMAT_YUY2},
    {16, VIDEOFORMAT_UYVY},    {24, VIDEOFORMAT_RGB24},  {32, VIDEOFORMAT_RGB32},  {48, VIDEOFORMAT_UNKNOWN},
    {64, VIDEOFORMAT_UNKNOWN}, {12, VIDEOFORMAT_Y41P},   {22, VIDEOFORMAT_V210},   {9, VIDEOFORMAT_YVU9},
};

// The bytes of a row's pixels.
int PixelBytes(const Depth& depth, int width)
{
    switch (depth.format) {
    case VIDEOFORMAT_V210: return (width + 5) / 6 * 16;
    case VIDEOFORMAT_Y41P: return (width + 7) / 8 * 12;
    default: return (width * depth.bits + 7) / 8;
    }
}

int Side(Input& in)
{
    return in.Byte() % 40 - 2;
}  // a few sizes of 0 and less among them

void FuzzContext(Input& in)
{
    const unsigned mode = in.Byte() % 5;
    const Depth depth = kDepths[in.Byte() % (sizeof(kDepths) / sizeof(kDepths[0]))];
    const int sw = Side(in), sh = Side(in), dw = Side(in), dh = Side(in);
    const int flags = in.Byte();
    RESAMPLE_CONTEXT* c = nullptr;
    const int srcRow = sw > 0 ? PixelBytes(depth, sw) : 1;
    const int dstRow = dw > 0 ? PixelBytes(depth, dw) : 1;
    const int srcPitch = (srcRow + (flags & 3)) * (flags & 4 ? -1 : 1);
    const int dstPitch = (dstRow + (flags >> 3 & 3)) * (flags & 32 ? -1 : 1);
    const int result =
        CreateResampleContext(&c, dw, dh, depth.bits, sw, sh, srcPitch, dstPitch, depth.format, mode);
    if (result == RESAMPLE_OK) {
        Picture src(srcRow, sh, srcPitch), dst(dstRow, dh, dstPitch);
        for (uint8_t& b : src.bytes) {
            b = static_cast<uint8_t>(in.Byte());
        }
        if (ResamplePicture(src.first, dst.first, c) == RESAMPLE_OK && !dst.GuardsIntact()) {
            abort();
        }
    }
    if (c) {
        FreeResampleContext(c);
    }
}

void FuzzResampler(Input& in)
{
    constexpr eVIDEOFORMAT kFormats[] = {VIDEOFORMAT_I420, VIDEOFORMAT_YV12, VIDEOFORMAT_NV12,
                                         VIDEOFORMAT_P010, VIDEOFORMAT_YUY2, VIDEOFORMAT_RGB24};
    const eVIDEOFORMAT format = kFormats[in.Byte() % 6];
    const int mode = in.Byte() % 5;
    const int sw = in.Byte() % 33 + 1, sh = in.Byte() % 33 + 1, dw = in.Byte() % 33 + 1,
              dh = in.Byte() % 33 + 1;
    const int sample = format == VIDEOFORMAT_P010    ? 2
                       : format == VIDEOFORMAT_YUY2  ? 2
                       : format == VIDEOFORMAT_RGB24 ? 3
                                                     : 1;
    const bool planar = format != VIDEOFORMAT_YUY2 && format != VIDEOFORMAT_RGB24;
    // Luma rows, then for planar formats the chroma rows: (h + 1) / 2 rows at the same pitch (interleaved) or
    // at half the pitch, twice.
    auto bytesOf = [&](int w, int h) {
        const int pitch = sample * (w + (w & 1));
        const int chroma = planar ? (format == VIDEOFORMAT_NV12 || format == VIDEOFORMAT_P010
                                         ? pitch * ((h + 1) / 2)
                                         : 2 * ((pitch + 1) / 2) * ((h + 1) / 2))
                                  : 0;
        return std::vector<uint8_t>(static_cast<size_t>(pitch) * (h + (h & 1)) + chroma, 0);
    };
    std::vector<uint8_t> src = bytesOf(sw, sh), dst = bytesOf(dw, dh);
    for (uint8_t& b : src) {
        b = static_cast<uint8_t>(in.Byte());
    }
    CResampler resampler;
    resampler.SetFormat(format);
    resampler.SetMode(mode);
    resampler.SetBitsPerPixel(sample * 8);
    resampler.SetSourceWidth(sw), resampler.SetSourceHeight(sh);
    resampler.SetSourcePitch(sample * (sw + (sw & 1))), resampler.SetSourcePlaneHeight(sh);
    resampler.SetDestinationWidth(dw), resampler.SetDestinationHeight(dh);
    resampler.SetDestinationPitch(sample * (dw + (dw & 1))), resampler.SetDestinationPlaneHeight(dh);
    resampler.Resample(src.data(), dst.data());
    resampler.Resample(src.data(), dst.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    if (in.Byte() & 1) {
        FuzzResampler(in);
    } else {
        FuzzContext(in);
    }
    return 0;
}
