// RGB, palette and grey sources to RGB, palette and grey destinations: repacking, grey from colour,
// dithered quantisation, and expansion of palette and grey pixels. One row template over the layouts of
// rgb_layouts.h; a kernel is one line.
#include "colorconv/kernels/kernels.h"
#include "colorconv/kernels/plane_copy.h"
#include "colorconv/kernels/rgb_layouts.h"

namespace {

// Each row goes through `chunk` in runs of at most kChunk pixels, so any reader pairs with any
// writer and no row buffer is allocated. Runs must go left to right: PutNibble and GRAY1_WRITER
// start a byte at its first pixel and add the later ones to it, so another order would wipe pixels
// already stored. A height of 0 or less writes nothing.
template <typename Reader, typename Writer>
HRESULT ConvertRgbRows(const Reader& reader, const Writer& writer, int width, int height)
{
    if (width <= 0) {
        return S_OK;
    }
    RGB_CHUNK chunk;
    for (int row = 0; row < height; ++row) {
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            // The last run takes what is left: a width of kChunk + 5 gives runs of kChunk and 5
            // pixels.
            const int n = std::min(kChunk, width - x0);
            reader.Read(row, x0, n, chunk);
            // The second argument counts rows from the bottom, from `height` at row 0 down to 1 at
            // the last row. The dithering writers take their matrix row from it; the others ignore
            // it.
            writer.Write(row, height - row, x0, n, chunk);
        }
    }
    return S_OK;
}

using RGB24_READER = BGR_READER<3>;
using RGB32_READER = BGR_READER<4>;
using RGB565_READER = RGB16_READER<true>;
using RGB555_READER = RGB16_READER<false>;
using RGB24_OUT = BGR_WRITER<3>;
using RGB32_OUT = BGR_WRITER<4>;
using RGB565_OUT = RGB16_WRITER_OF_RGB<true>;
using RGB555_OUT = RGB16_WRITER_OF_RGB<false>;

// The index of the palette entry nearest to a colour (0x00RRGGBB); the lower index wins a tie.
int NearestOf(uint32_t colour, const uint32_t* palette, int count)
{
    // This is also the answer for an empty palette, since the loop then never runs.
    int best = 0;
    // -1 marks that no entry has been measured yet; a real distance is never negative.
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        const int dr = static_cast<int>((colour >> 16) & 0xFF) - static_cast<int>((palette[i] >> 16) & 0xFF);
        const int dg = static_cast<int>((colour >> 8) & 0xFF) - static_cast<int>((palette[i] >> 8) & 0xFF);
        const int db = static_cast<int>(colour & 0xFF) - static_cast<int>(palette[i] & 0xFF);
        // The squared distance in RGB, each channel weighted alike. Its largest value is 3 * 255 *
        // 255 = 195075, which fits a 32-bit long. The top byte of both colours is ignored.
        const long distance = static_cast<long>(dr) * dr + dg * dg + db * db;
        // An exact match cannot be beaten, and an earlier exact one would have returned already,
        // so stopping here keeps the lowest index.
        if (distance == 0) {
            return i;
        }
        // The strict comparison is what lets the lower index win a tie; `<=` would hand it to the
        // higher one.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// PAL1 to an indexed format: each bit becomes one of two indices.
template <int kBits>
HRESULT Pal1ToIndexed(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                      int destinationPitch, const CONVERT_PARAMS* params)
{
    // Without a palette a 0 bit becomes index 0 and a 1 bit the highest index of the format, 255
    // or 15.
    int index[2] = {0, kBits == 8 ? 255 : 15};
    // The palette search runs twice per picture, not once per pixel, because a 1-bit source has
    // only two colours. Only entries 0 and 1 of the palette are read, so it must hold at least
    // two.
    if (const RGBQUAD* palette = PaletteOf(params)) {
        const uint32_t* fixed = kBits == 8 ? g_Palette256.data() : g_Palette16.data();
        for (int bit = 0; bit < 2; ++bit) {
            // Packs the entry as 0x00RRGGBB, the form NearestOf takes: red 255, green 128, blue 0
            // gives 0xFF8000. The reserved byte is dropped.
            const uint32_t colour = static_cast<uint32_t>(palette[bit].rgbRed) << 16 |
                                    static_cast<uint32_t>(palette[bit].rgbGreen) << 8 | palette[bit].rgbBlue;
            index[bit] = NearestOf(colour, fixed, kBits == 8 ? 256 : 16);
        }
    }
    for (int row = 0; row < height; ++row) {
        const BYTE* s = RowAt(source, row, sourcePitch);
        BYTE* d = RowAt(destination, row, destinationPitch);
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the top bit: x = 10 reads bit 5 of byte 1.
            const int v = index[INDEXED_READER<1>::IndexAt(s, x)];
            if (kBits == 8) {
                d[x] = static_cast<BYTE>(v);
            } else {
                // Needs x to rise from 0: an even x writes the whole byte and an odd x fills its
                // low nibble. Indices 15 and 3 give 0xF0 and then 0xF3.
                PutNibble(d, x, v);
            }
        }
    }
    return S_OK;
}

}  // namespace

// Gives other source files the search in NearestOf, which the unnamed namespace keeps local to
// this one.
int FindNearestPaletteEntry(uint32_t colour, const uint32_t* palette, int count)
{
    return NearestOf(colour, palette, count);
}

// The reader and writer expressions are pasted into the kernel's body, so they can use its
// parameters, such as `source` and `params`, by name. A braced initialiser written straight into
// the call needs parentheses around it, as its commas would otherwise split the macro's arguments;
// the helper macros below expand too late for that to matter.
#define KENC_RGB_KERNEL(Name, reader, writer)                 \
    KENC_KERNEL(Name)                                         \
    {                                                         \
        return ConvertRgbRows(reader, writer, width, height); \
    }

// For the colour readers, which need only the first row and the pitch.
#define SRC(Reader)         \
    Reader                  \
    {                       \
        source, sourcePitch \
    }
// PaletteOf gives null when the step has no parameter block or one of another kind, and the reader
// then turns indices into grey levels: a 4-bit index 7 becomes 7 * 17 = 119. With a palette, the
// table must cover every index that occurs in the pixels.
#define PAL(Bits)                              \
    INDEXED_READER<Bits>                       \
    {                                          \
        source, sourcePitch, PaletteOf(params) \
    }
// The null palette makes the reader scale indices to grey even when the step carries a palette.
#define GREY(Bits)                   \
    INDEXED_READER<Bits>             \
    {                                \
        source, sourcePitch, nullptr \
    }
// Leaves the fourth byte of BGR_WRITER at its default, so RGB32 pixels get 255 there.
// ConvertRGB24ToRGB32 builds its writer itself in order to store 0.
#define DST(Writer)                   \
    Writer                            \
    {                                 \
        destination, destinationPitch \
    }
// The PAL8 and PAL4 writers count dither columns from the right edge, so they need the width of
// the whole picture and not that of a run. GRAY1_WRITER counts from the left and therefore takes
// DST.
#define DITHER(Writer)                       \
    Writer                                   \
    {                                        \
        destination, destinationPitch, width \
    }

// Repacking.
KENC_RGB_KERNEL(ConvertRGB32ToRGB24, SRC(RGB32_READER), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertRGB24ToRGB32, SRC(RGB24_READER), (RGB32_OUT{destination, destinationPitch, 0}))
KENC_RGB_KERNEL(ConvertRGB24ToRGB565, SRC(RGB24_READER), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertRGB24ToRGB555, SRC(RGB24_READER), DST(RGB555_OUT))
KENC_RGB_KERNEL(ConvertRGB32ToRGB565, SRC(RGB32_READER), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertRGB32ToRGB555, SRC(RGB32_READER), DST(RGB555_OUT))
KENC_RGB_KERNEL(ConvertRGB555ToRGB24, SRC(RGB555_READER), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertRGB555ToRGB32, SRC(RGB555_READER), DST(RGB32_OUT))
KENC_RGB_KERNEL(ConvertRGB565ToRGB24, SRC(RGB565_READER), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertRGB565ToRGB32, SRC(RGB565_READER), DST(RGB32_OUT))
KENC_RGB_KERNEL(ConvertRGB555ToRGB565, SRC(RGB555_READER), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertRGB565ToRGB555, SRC(RGB565_READER), DST(RGB555_OUT))

// Grey from colour.
KENC_RGB_KERNEL(ConvertRGB24ToGRAY8, SRC(RGB24_READER), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertRGB32ToGRAY8, SRC(RGB32_READER), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertRGB555ToGRAY8, SRC(RGB555_READER), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertRGB565ToGRAY8, SRC(RGB565_READER), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertPAL4ToGRAY8, PAL(4), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertPAL4ToGRAY4, PAL(4), DST(GRAY4_WRITER))

// Without a palette the indices are the grey levels already.
KENC_KERNEL(ConvertPAL8ToGRAY8)
{
    // Copying spares each pixel the trip through three channels and GreyOf. The width plays no
    // part on this path: the copy is given only the height and the pitches.
    if (!PaletteOf(params)) {
        CopyPlaneRows(source, destination, height, sourcePitch, destinationPitch);
        return S_OK;
    }
    return ConvertRgbRows(PAL(8), DST(GREY_WRITER), width, height);
}

// Quantisation.
KENC_RGB_KERNEL(ConvertRGB24ToPAL8, SRC(RGB24_READER), DITHER(PAL8_WRITER))
KENC_RGB_KERNEL(ConvertRGB32ToPAL8, SRC(RGB32_READER), DITHER(PAL8_WRITER))
KENC_RGB_KERNEL(ConvertRGB555ToPAL8, SRC(RGB555_READER), DITHER(PAL8_WRITER))
KENC_RGB_KERNEL(ConvertRGB565ToPAL8, SRC(RGB565_READER), DITHER(PAL8_WRITER))
KENC_RGB_KERNEL(ConvertRGB24ToPAL4, SRC(RGB24_READER), DITHER(PAL4_WRITER))
KENC_RGB_KERNEL(ConvertRGB32ToPAL4, SRC(RGB32_READER), DITHER(PAL4_WRITER))
KENC_RGB_KERNEL(ConvertRGB24ToGRAY1, SRC(RGB24_READER), DST(GRAY1_WRITER))
KENC_RGB_KERNEL(ConvertRGB32ToGRAY1, SRC(RGB32_READER), DST(GRAY1_WRITER))
KENC_RGB_KERNEL(ConvertGRAY8ToGRAY1, GREY(8), DST(GRAY1_WRITER))
KENC_RGB_KERNEL(ConvertGRAY4ToGRAY1, GREY(4), DST(GRAY1_WRITER))
KENC_RGB_KERNEL(ConvertRGB24ToGRAY4, SRC(RGB24_READER), DST(GRAY4_WRITER))
KENC_RGB_KERNEL(ConvertRGB32ToGRAY4, SRC(RGB32_READER), DST(GRAY4_WRITER))
KENC_RGB_KERNEL(ConvertGRAY8ToGRAY4, GREY(8), DST(GRAY4_WRITER))
KENC_RGB_KERNEL(ConvertGRAY1ToGRAY4, GREY(1), DST(GRAY4_WRITER))

KENC_KERNEL(ConvertPAL1ToPAL8)
{
    // One whole byte per pixel, so each pixel is stored without regard to its neighbours.
    return Pal1ToIndexed<8>(source, destination, width, height, sourcePitch, destinationPitch, params);
}
KENC_KERNEL(ConvertPAL1ToPAL4)
{
    // Two pixels per byte: a width of 5 fills 3 bytes, the low nibble of the third being 0.
    return Pal1ToIndexed<4>(source, destination, width, height, sourcePitch, destinationPitch, params);
}

// Palette expansion.
KENC_RGB_KERNEL(ConvertPAL8ToRGB24, PAL(8), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertPAL8ToRGB32, PAL(8), DST(RGB32_OUT))
KENC_RGB_KERNEL(ConvertPAL8ToRGB565, PAL(8), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertPAL8ToRGB555, PAL(8), DST(RGB555_OUT))
KENC_RGB_KERNEL(ConvertPAL4ToRGB24, PAL(4), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertPAL4ToRGB32, PAL(4), DST(RGB32_OUT))
KENC_RGB_KERNEL(ConvertPAL4ToRGB565, PAL(4), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertPAL4ToRGB555, PAL(4), DST(RGB555_OUT))
KENC_RGB_KERNEL(ConvertPAL1ToRGB24, PAL(1), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertPAL1ToRGB32, PAL(1), DST(RGB32_OUT))

// Grey expansion.
KENC_RGB_KERNEL(ConvertGRAY8ToRGB24, GREY(8), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertGRAY8ToRGB32, GREY(8), DST(RGB32_OUT))
KENC_RGB_KERNEL(ConvertGRAY8ToRGB565, GREY(8), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertGRAY8ToRGB555, GREY(8), DST(RGB555_OUT))
KENC_RGB_KERNEL(ConvertGRAY4ToGRAY8, GREY(4), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertGRAY4ToRGB24, GREY(4), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertGRAY4ToRGB32, GREY(4), DST(RGB32_OUT))
KENC_RGB_KERNEL(ConvertGRAY4ToRGB565, GREY(4), DST(RGB565_OUT))
KENC_RGB_KERNEL(ConvertGRAY4ToRGB555, GREY(4), DST(RGB555_OUT))
KENC_RGB_KERNEL(ConvertGRAY1ToGRAY8, GREY(1), DST(GREY_WRITER))
KENC_RGB_KERNEL(ConvertGRAY1ToRGB24, GREY(1), DST(RGB24_OUT))
KENC_RGB_KERNEL(ConvertGRAY1ToRGB32, GREY(1), DST(RGB32_OUT))

// The 8-bit indexed kernels that no route names: with a palette they are the PAL8 kernels, and without one
// the PAL8 kernels treat indices as grey levels, as the GRAY8 kernels do.
KENC_SAME_AS(ConvertIndexedToRGB24, ConvertPAL8ToRGB24)
KENC_SAME_AS(ConvertIndexedToRGB32, ConvertPAL8ToRGB32)
KENC_SAME_AS(ConvertIndexedToRGB555, ConvertPAL8ToRGB555)
KENC_SAME_AS(ConvertIndexedToRGB565, ConvertPAL8ToRGB565)
KENC_SAME_AS(ConvertIndexedToGRAY8, ConvertPAL8ToGRAY8)
