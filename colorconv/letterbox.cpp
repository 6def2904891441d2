// Centring a picture on a black field, plane by plane.
#include <cstddef>
#include <cstring>

#include "colorconv/kernels/planes_420.h"
#include "colorconv/transform.h"

namespace {

// One plane of the field, in samples of `bytes` bytes each, and the inner rectangle within it.
struct PLANE {
    BYTE* field;
    int pitch;
    int width, height;
    int x, y, innerWidth, innerHeight;
    int bytes;
    BYTE black[4];
    const BYTE* source;  // the inner picture's plane, or null
    int sourcePitch;
};

void Fill(BYTE* row, int samples, const PLANE& p)
{
    for (int i = 0; i < samples; ++i) {
        memcpy(row + i * p.bytes, p.black, p.bytes);
    }
}

// Rows above or below the inner rectangle turn black over their whole width; the others get black
// bars at the sides and then the source row. With a null source the inner rectangle keeps the
// bytes the field already holds, so that something else can write it.
void PaintAndCopy(const PLANE& p)
{
    for (int r = 0; r < p.height; ++r) {
        BYTE* row = p.field + static_cast<ptrdiff_t>(r) * p.pitch;
        if (r < p.y || r >= p.y + p.innerHeight) {
            Fill(row, p.width, p);
            continue;
        }
        // A 9-sample row with innerWidth 4 has x = 2: samples 0 to 1 and 6 to 8 turn black, the
        // right bar taking the odd remainder.
        if (p.innerWidth < p.width) {
            Fill(row, p.x, p);
            Fill(row + (p.x + p.innerWidth) * p.bytes, p.width - p.x - p.innerWidth, p);
        }
        if (p.source) {
            memcpy(row + p.x * p.bytes, p.source + static_cast<ptrdiff_t>(r - p.y) * p.sourcePitch,
                   static_cast<size_t>(p.innerWidth) * p.bytes);
        }
    }
}

}  // namespace

// Packed and grey formats take one pass, 4:2:0 formats a luma pass and then chroma. The source is
// read from its top left corner without scaling or conversion, so it must have the field's format,
// and only its first innerWidth by innerHeight pixels appear.
HRESULT Letterbox(eVIDEOFORMAT format, const PICTURE_STATE* source, const PICTURE_TARGET& field,
                  int innerWidth, int innerHeight, BYTE** inner)
{
    // Checked before anything is written, so the centring offsets below cannot be negative.
    if (innerWidth <= 0 || innerHeight <= 0 || innerWidth > field.width || innerHeight > field.height ||
        (source && (innerWidth > source->width || innerHeight > source->height))) {
        return E_INVALIDARG;
    }
    const BYTE* from = source ? source->data : nullptr;
    const int fromPitch = source ? source->pitch : 0;
    int bytes = 0;
    BYTE black[4] = {};
    switch (format) {
    case VIDEOFORMAT_RGB32:
    case VIDEOFORMAT_ARGB32: bytes = 4; break;
    case VIDEOFORMAT_GRAY8: bytes = 1; break;
    case VIDEOFORMAT_KGRY16: bytes = 2; break;
    case VIDEOFORMAT_IYU2:
        bytes = 3;
        black[0] = 128, black[1] = 16, black[2] = 128;
        break;
    default: break;
    }
    // Still 0 for a format the switch does not list; the 4:2:0 part below accepts or refuses it.
    if (bytes) {
        const int x = (field.width - innerWidth) / 2, y = (field.height - innerHeight) / 2;
        PaintAndCopy({field.data,
                      field.pitch,
                      field.width,
                      field.height,
                      x,
                      y,
                      innerWidth,
                      innerHeight,
                      bytes,
                      {black[0], black[1], black[2], black[3]},
                      from,
                      fromPitch});
        if (inner) {
            *inner = field.data + static_cast<ptrdiff_t>(y) * field.pitch + x * bytes;
        }
        return S_OK;
    }

    const bool p010 = format == VIDEOFORMAT_P010;
    const bool nv12 = format == VIDEOFORMAT_NV12 || p010;
    if (!nv12 && format != VIDEOFORMAT_YV12 && format != VIDEOFORMAT_I420 && format != VIDEOFORMAT_IYUV) {
        return E_NOTIMPL;
    }
    // The chroma planes cannot follow an inner rectangle that a resampler writes by itself.
    if (inner) {
        return E_NOTIMPL;
    }
    // Even offsets keep luma and chroma aligned: widths 100 and 94 give 3, lowered to 2, so chroma
    // starts at exactly 1.
    const int x = ((field.width - innerWidth) / 2) & ~1, y = ((field.height - innerHeight) / 2) & ~1;
    const int sample = p010 ? 2 : 1;
    // P010 samples are two bytes, low byte first, so its luma black is 0x1000.
    PLANE luma{field.data,  field.pitch,
               field.width, field.height,
               x,           y,
               innerWidth,  innerHeight,
               sample,      {static_cast<BYTE>(p010 ? 0x00 : 16), static_cast<BYTE>(p010 ? 0x10 : 0)},
               from,        fromPitch};
    PaintAndCopy(luma);

    // A chroma sample for every two luma samples each way, an odd last one included.
    const CHROMA_420_PLANES fieldPlanes = Chroma420Planes(field.pitch, field.planeHeight);
    // The source's chroma offset follows from its own pitch and plane height, which may differ
    // from the field's.
    const CHROMA_420_PLANES sourcePlanes =
        source ? Chroma420Planes(source->pitch, source->planeHeight) : CHROMA_420_PLANES{};
    // Laid out for interleaved chroma, where one element is a pair of samples; the formats with
    // separate planes override pitch, bytes and black further down.
    PLANE chroma{field.data + fieldPlanes.first,
                 field.pitch,
                 ChromaRows420(field.width),
                 ChromaRows420(field.height),
                 x / 2,
                 y / 2,
                 ChromaRows420(innerWidth),
                 ChromaRows420(innerHeight),
                 2 * sample,
                 {},
                 from ? from + sourcePlanes.first : nullptr,
                 fromPitch};
    if (nv12) {
        if (p010) {
            chroma.black[1] = chroma.black[3] = 0x80;
        } else {
            chroma.black[0] = chroma.black[1] = 128;
        }
        PaintAndCopy(chroma);
        return S_OK;
    }
    chroma.pitch = fieldPlanes.pitch;
    chroma.sourcePitch = sourcePlanes.pitch;
    chroma.bytes = 1;
    // Both chroma planes use the same neutral value, so either plane order can share this path.
    chroma.black[0] = 128;
    PaintAndCopy(chroma);
    chroma.field = field.data + fieldPlanes.second;
    if (chroma.source) {
        chroma.source = from + sourcePlanes.second;
    }
    PaintAndCopy(chroma);
    return S_OK;
}
