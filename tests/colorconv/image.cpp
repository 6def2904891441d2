/*
 * Builds random test pictures in exactly sized buffers and supplies the format facts behind them:
 * names, planarity and bytes per row. MakeImage takes the row size from RowBytes, adds padding to
 * get the pitch, sizes the buffer from pitch and plane height, then fills it from the caller's
 * generator, so the same generator state gives the same picture. A bottom-up picture uses the same
 * buffer but starts at its last row and steps back with a negative pitch.
 */
#include "tests/colorconv/image.h"

#include <cstdlib>
#include <sstream>

namespace {

// FormatName indexes this table with the enum value, so the order here must match eVIDEOFORMAT.
const char* const kNames[] = {"RGB32", "ARGB32", "RGB24", "RGB555", "RGB565", "GRAY8",  "PAL8", "GRAY4",
                              "PAL4",  "GRAY1",  "PAL1",  "KGRY12", "KGRY16", "YUY2",   "UYVY", "YV12",
                              "YVYU",  "IYU2",   "IYU1",  "Y41P",   "YVU9",   "IY41",   "IUYV", "I420",
                              "IYUV",  "V210",   "NV12",  "Y800",   "P010",   "UNKNOWN"};

}  // namespace

const char* FormatName(eVIDEOFORMAT format)
{
    return kNames[format];
}

bool IsPlanarFormat(eVIDEOFORMAT f)
{
    return f == VIDEOFORMAT_YV12 || f == VIDEOFORMAT_I420 || f == VIDEOFORMAT_IYUV || f == VIDEOFORMAT_NV12 ||
           f == VIDEOFORMAT_P010 || f == VIDEOFORMAT_YVU9;
}

int RowBytes(eVIDEOFORMAT f, int w)
{
    switch (f) {
    case VIDEOFORMAT_RGB32:
    case VIDEOFORMAT_ARGB32: return 4 * w;
    case VIDEOFORMAT_RGB24:
    case VIDEOFORMAT_IYU2: return 3 * w;
    case VIDEOFORMAT_RGB555:
    case VIDEOFORMAT_RGB565:
    case VIDEOFORMAT_KGRY16: return 2 * w;
    case VIDEOFORMAT_GRAY8:
    case VIDEOFORMAT_PAL8:
    case VIDEOFORMAT_Y800: return w;
    case VIDEOFORMAT_GRAY4:
    case VIDEOFORMAT_PAL4: return (w + 1) / 2;
    case VIDEOFORMAT_GRAY1:
    case VIDEOFORMAT_PAL1: return (w + 7) / 8;
    case VIDEOFORMAT_KGRY12: return (3 * w + 1) / 2;
    // Pixel groups are stored whole, so widths round up: 5 pixels of YUY2 take 4 * 3 = 12 bytes,
    // and 7 pixels of V210 take 16 * 2 = 32.
    case VIDEOFORMAT_YUY2:
    case VIDEOFORMAT_UYVY:
    case VIDEOFORMAT_YVYU:
    case VIDEOFORMAT_IUYV: return 4 * ((w + 1) / 2);
    case VIDEOFORMAT_IYU1: return 6 * ((w + 3) / 4);
    case VIDEOFORMAT_Y41P:
    case VIDEOFORMAT_IY41: return 12 * ((w + 7) / 8);
    case VIDEOFORMAT_V210: return 16 * ((w + 5) / 6);
    case VIDEOFORMAT_P010: return 2 * ((w + 1) & ~1);
    case VIDEOFORMAT_YVU9: return (w + 3) & ~3;
    default: return (w + 1) & ~1;  // the other planar formats
    }
}

std::string Image::Describe() const
{
    std::ostringstream text;
    text << FormatName(format) << " " << width << "x" << height << " pitch " << pitch << " plane height "
         << planeHeight;
    return text.str();
}

Image MakeImage(eVIDEOFORMAT format, int width, int height, int pitchPadding, int planePadding, bool bottomUp,
                std::mt19937& random)
{
    Image p;
    p.format = format;
    p.width = width;
    p.height = height;
    const bool planar = IsPlanarFormat(format);
    const int unit = format == VIDEOFORMAT_YVU9 ? 4 : planar ? 2 : 1;
    p.pitch = RowBytes(format, width) + pitchPadding * unit;
    p.planeHeight = height + planePadding;
    const auto rows = static_cast<size_t>(height);
    size_t size = static_cast<size_t>(p.pitch) * rows;
    if (planar) {
        const size_t plane = static_cast<size_t>(p.pitch) * p.planeHeight;
        if (format == VIDEOFORMAT_YVU9) {
            // The second chroma plane starts plane / 16 bytes after the first, but the buffer ends
            // with that plane's last used row.
            size = plane + plane / 16 + static_cast<size_t>(p.pitch / 4) * ((height + 3) / 4);
        } else if (format == VIDEOFORMAT_NV12 || format == VIDEOFORMAT_P010) {
            size = plane + static_cast<size_t>(p.pitch) * ((height + 1) / 2);
        } else {
            // ffmpeg's yuv420p: the first chroma plane whole, then the second plane's rows.
            const size_t half = static_cast<size_t>(p.pitch + 1) / 2;
            // A 5x3 picture without padding has pitch 6, 18 luma bytes and half = 3, which gives
            // 18 + 6 + 6 = 30 bytes.
            size = plane + half * ((p.planeHeight + 1) / 2) + half * ((height + 1) / 2);
        }
    }
    p.bytes.resize(size);
    for (auto& b : p.bytes) {
        b = static_cast<uint8_t>(random());
    }
    if (bottomUp) {
        // Computed while the pitch is still positive: pitch 12 and 3 rows give origin 24, from
        // which two steps of -12 reach byte 0.
        p.origin = static_cast<ptrdiff_t>(p.pitch) * (height - 1);
        p.pitch = -p.pitch;
    }
    return p;
}
