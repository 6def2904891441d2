/*
 * Writes the crop rectangle of one mapped frame as NV12 into the crop rectangle of another.
 * ConvertToNV12 checks that both frames have their planes, works out where the output picture
 * starts and hands over to the reader for the input FourCC, which fills the luma rows first and
 * the interleaved chroma rows after them. Chroma is made for (width + 1) / 2 by (height + 1) / 2
 * pairs, so odd sizes round up. No state is kept between calls.
 */
#include "platform/mfx/runtime/convert.h"

#include <algorithm>
#include <cstring>

#include "platform/mfx/frame_pitch.h"
#include "platform/mfx/runtime/frame_memory.h"

namespace mfx_runtime {
namespace {

struct Rgb {
    int r, g, b;
};

// BT.601, full-range RGB to studio-range YCbCr, in eight fractional bits.
mfxU8 Luma(Rgb p)
{
    // The weights add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235, and
    // black gives 16. The result fits a byte for all inputs from 0 to 255.
    return static_cast<mfxU8>(((66 * p.r + 129 * p.g + 25 * p.b + 128) >> 8) + 16);
}

// From the sums of four pixels.
mfxU8 Cb(Rgb sum)
{
    // The weights add up to 0, so a grey block gives 128. The shift by 10 is the eight fractional
    // bits plus two for the division by four, and 512 rounds. Full blue has sum.b = 1020, which
    // gives 112 + 128 = 240.
    return static_cast<mfxU8>(((-38 * sum.r - 74 * sum.g + 112 * sum.b + 512) >> 10) + 128);
}

mfxU8 Cr(Rgb sum)
{
    return static_cast<mfxU8>(((112 * sum.r - 94 * sum.g - 18 * sum.b + 512) >> 10) + 128);
}

// Where the output's picture lies.
struct Nv12Target {
    mfxU8* y;
    mfxU8* uv;
    size_t pitch;

    explicit Nv12Target(mfxFrameSurface1& out)
    {
        pitch = PitchOf(out.Data);
        y = out.Data.Y + out.Info.CropY * pitch + out.Info.CropX;
        // Chroma lies in pairs of U and V bytes, so an odd CropX goes down to the start of its
        // pair: CropX 5 puts luma at byte 5 and chroma at byte 4.
        uv = out.Data.UV + out.Info.CropY / 2 * pitch + (out.Info.CropX & ~1);
    }
};

void FromNv12(const mfxFrameSurface1& in, Nv12Target& to, int width, int height)
{
    const size_t pitch = PitchOf(in.Data);
    const mfxU8* y = in.Data.Y + in.Info.CropY * pitch + in.Info.CropX;
    const mfxU8* uv = in.Data.UV + in.Info.CropY / 2 * pitch + (in.Info.CropX & ~1);
    for (int row = 0; row < height; ++row)
        std::memcpy(to.y + row * to.pitch, y + row * pitch, width);
    // An odd width still needs its last pair whole: width 5 copies 6 chroma bytes.
    for (int row = 0; row < (height + 1) / 2; ++row)
        std::memcpy(to.uv + row * to.pitch, uv + row * pitch, (width + 1) / 2 * 2);
}

void FromYv12(const mfxFrameSurface1& in, Nv12Target& to, int width, int height)
{
    // U and V are planes of their own at half the luma pitch; the loop below interleaves them, U
    // first.
    const size_t pitch = PitchOf(in.Data), chromaPitch = pitch / 2;
    const mfxU8* y = in.Data.Y + in.Info.CropY * pitch + in.Info.CropX;
    const size_t chromaOffset = in.Info.CropY / 2 * chromaPitch + in.Info.CropX / 2;
    const mfxU8* u = in.Data.U + chromaOffset;
    const mfxU8* v = in.Data.V + chromaOffset;
    for (int row = 0; row < height; ++row)
        std::memcpy(to.y + row * to.pitch, y + row * pitch, width);
    for (int row = 0; row < (height + 1) / 2; ++row) {
        mfxU8* uv = to.uv + row * to.pitch;
        for (int column = 0; column < (width + 1) / 2; ++column) {
            uv[2 * column] = u[row * chromaPitch + column];
            uv[2 * column + 1] = v[row * chromaPitch + column];
        }
    }
}

void FromYuy2(const mfxFrameSurface1& in, Nv12Target& to, int width, int height)
{
    const size_t pitch = PitchOf(in.Data);
    // Luma from the first pixel of the crop; chroma, as for NV12, from the pair that holds it.
    const mfxU8* luma = in.Data.Y + in.Info.CropY * pitch + in.Info.CropX * 2;
    // Two pixels share the four bytes Y U Y V, so with CropX 5 luma starts at byte 10 and the pair
    // at byte 8.
    const mfxU8* pairs = in.Data.Y + in.Info.CropY * pitch + (in.Info.CropX & ~1) * 2;
    for (int row = 0; row < height; ++row) {
        const mfxU8* source = luma + row * pitch;
        for (int column = 0; column < width; ++column)
            to.y[row * to.pitch + column] = source[2 * column];
    }
    for (int row = 0; row < (height + 1) / 2; ++row) {
        const mfxU8* top = pairs + 2 * row * pitch;
        // With height 5 the last chroma row would pair row 4 with row 5; the limit pairs row 4
        // with itself, so nothing below the crop is read.
        const mfxU8* bottom = pairs + std::min(2 * row + 1, height - 1) * pitch;
        mfxU8* uv = to.uv + row * to.pitch;
        for (int column = 0; column < (width + 1) / 2; ++column) {
            // The format already has one U and one V for two pixels across, so only the two rows
            // are averaged; the + 1 rounds halves up.
            uv[2 * column] = static_cast<mfxU8>((top[4 * column + 1] + bottom[4 * column + 1] + 1) >> 1);
            uv[2 * column + 1] = static_cast<mfxU8>((top[4 * column + 3] + bottom[4 * column + 3] + 1) >> 1);
        }
    }
}

void FromRgb4(const mfxFrameSurface1& in, Nv12Target& to, int width, int height)
{
    PlaneLayout layout;
    // ConvertToNV12 has already seen this same call succeed, so the result is not checked again.
    GetPlanes(MFX_FOURCC_RGB4, in.Info.Width, in.Info.Height, in.Data, layout);
    const size_t pitch = layout.planes[0].pitch;
    const mfxU8* base = layout.planes[0].data + in.Info.CropY * pitch + in.Info.CropX * 4;
    auto pixel = [&](int row, int column) {
        const mfxU8* p = base + row * pitch + column * 4;
        return Rgb{p[2], p[1], p[0]};
    };
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            to.y[row * to.pitch + column] = Luma(pixel(row, column));
    for (int row = 0; row < (height + 1) / 2; ++row) {
        const int top = 2 * row, bottom = std::min(2 * row + 1, height - 1);
        mfxU8* uv = to.uv + row * to.pitch;
        for (int column = 0; column < (width + 1) / 2; ++column) {
            const int left = 2 * column, right = std::min(2 * column + 1, width - 1);
            Rgb sum{0, 0, 0};
            // At an odd edge left equals right or top equals bottom. There are still four terms,
            // which the fixed division by four in Cb and Cr relies on.
            for (Rgb p : {pixel(top, left), pixel(top, right), pixel(bottom, left), pixel(bottom, right)}) {
                sum.r += p.r;
                sum.g += p.g;
                sum.b += p.b;
            }
            uv[2 * column] = Cb(sum);
            uv[2 * column + 1] = Cr(sum);
        }
    }
}

}  // namespace

bool CanConvertToNV12(mfxU32 fourCC)
{
    return fourCC == MFX_FOURCC_NV12 || fourCC == MFX_FOURCC_YV12 || fourCC == MFX_FOURCC_YUY2 ||
           fourCC == MFX_FOURCC_RGB4;
}

mfxStatus ConvertToNV12(const mfxFrameSurface1& in, mfxFrameSurface1& out)
{
    // The layout itself is not used, only the two checks. They must come before Nv12Target, which
    // does arithmetic on the output's plane pointers.
    PlaneLayout layout;
    if (!GetPlanes(in.Info.FourCC, in.Info.Width, in.Info.Height, in.Data, layout) ||
        !GetPlanes(MFX_FOURCC_NV12, out.Info.Width, out.Info.Height, out.Data, layout))
        return MFX_ERR_NULL_PTR;
    Nv12Target to(out);
    const int width = in.Info.CropW, height = in.Info.CropH;
    switch (in.Info.FourCC) {
    case MFX_FOURCC_NV12: FromNv12(in, to, width, height); break;
    case MFX_FOURCC_YV12: FromYv12(in, to, width, height); break;
    case MFX_FOURCC_YUY2: FromYuy2(in, to, width, height); break;
    case MFX_FOURCC_RGB4: FromRgb4(in, to, width, height); break;
    // P010 ends here: GetPlanes knows its planes, but there is no reader for it.
    default: return MFX_ERR_UNSUPPORTED;
    }
    return MFX_ERR_NONE;
}

}  // namespace mfx_runtime
