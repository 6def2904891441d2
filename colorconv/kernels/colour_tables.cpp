/*
 * Builds the shared colour tables and fills the YUV-to-RGB16 lookup table of a step's parameter
 * block. The constant tables are worked out in the anonymous namespace, spot-checked by
 * static_asserts, then copied into the arrays that the kernels read. EnsureRgb16Table runs
 * ConvertYUVToRGBPixel once for each reduced YUV triple, in the bit layout that Rgb16Index uses,
 * so the two must change together.
 */
#include "colorconv/kernels/colour_tables.h"

#include <cstdlib>

namespace {

template <typename T, size_t N, typename F>
constexpr std::array<T, N> MakeTable(F f)
{
    std::array<T, N> table{};
    for (size_t i = 0; i < N; ++i) {
        table[i] = f(static_cast<int>(i));
    }
    return table;
}

constexpr int Clamp(int v, int low, int high)
{
    return v < low ? low : v > high ? high : v;
}

// Index 64 stands for 0. Full-range 255 gives 16 + ((255 * 219 + 128) >> 8) = 234, and 235 is
// reached only at 256; results beyond the range clamp instead of wrapping.
constexpr auto kLumaRange = MakeTable<int32_t, 384>([](int i) {
    const int v = i - 64;
    return Clamp(16 + ((v * 219 + 128) >> 8), 16, 235);
});
// Index 192 stands for 0. A result of -128 gives 128 - 112 = 16 and 127 gives 239.
constexpr auto kChromaRange = MakeTable<int32_t, 384>([](int i) {
    const int v = i - 192;
    return Clamp(128 + ((v * 224 + 128) >> 8), 16, 240);
});
// 149 / 128 approximates 255 / 219. There is no rounding term, so luma 235 gives 254 and 236 is
// the first to reach 255.
constexpr auto kLumaExpand =
    MakeTable<uint8_t, 256>([](int y) { return static_cast<uint8_t>(Clamp(((y - 16) * 149) >> 7, 0, 255)); });

constexpr uint32_t Bgr0(int r, int g, int b)
{
    return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16;
}
// The index holds three bits of red, three of green and two of blue, from the top down. Index 32
// has red 1, which gives 517 / 14 = 36.
constexpr auto kPalette256 = MakeTable<uint32_t, 256>([](int i) {
    const int r = ((i >> 5) * 255 * 2 + 7) / 14;  // round(n x 255 / 7)
    const int g = (((i >> 2) & 7) * 255 * 2 + 7) / 14;
    return Bgr0(r, g, (i & 3) * 85);
});

static_assert(kLumaRange[64] == 16 && kLumaRange[64 + 255] == 234 && kLumaRange[64 + 256] == 235);
static_assert(kChromaRange[191] == 127 && kChromaRange[64] == 16 && kChromaRange[319] == 239);
static_assert(kLumaExpand[16] == 0 && kLumaExpand[17] == 1 && kLumaExpand[235] == 254 &&
              kLumaExpand[236] == 255);
static_assert(kPalette256[0xFF] == 0xFFFFFF && ((kPalette256[1 << 5] >> 16) & 0xFF) == 36);

}  // namespace

// The sources are constexpr, so these arrays are ready before any dynamic initialiser runs.
const std::array<int32_t, 384> g_LumaRange = kLumaRange;
const std::array<int32_t, 384> g_ChromaRange = kChromaRange;
const std::array<uint8_t, 256> g_LumaExpand = kLumaExpand;
const std::array<uint32_t, 256> g_Palette256 = kPalette256;

// The 8x8 Bayer matrix times 4, but for five entries (rows 3, 5 and 7).
const std::array<uint32_t, 64> g_DitherMatrix8x8 = {
    0,   128, 32,  160, 8,   136, 40,  168,  //
    192, 64,  224, 96,  200, 72,  232, 104,  //
    48,  176, 16,  144, 56,  184, 24,  152,  //
    236, 112, 208, 80,  244, 120, 216, 88,   //
    12,  140, 44,  172, 4,   132, 36,  164,  //
    204, 76,  232, 108, 196, 68,  228, 100,  //
    60,  188, 28,  156, 52,  180, 20,  148,  //
    248, 124, 220, 92,  240, 116, 212, 84,   //
};

const std::array<uint32_t, 16> g_Palette16 = {
    Bgr0(0, 0, 0),       Bgr0(128, 0, 0),   Bgr0(0, 128, 0),   Bgr0(128, 128, 0),
    Bgr0(0, 0, 128),     Bgr0(128, 0, 128), Bgr0(0, 128, 128), Bgr0(128, 128, 128),
    Bgr0(192, 192, 192), Bgr0(255, 0, 0),   Bgr0(0, 255, 0),   Bgr0(255, 255, 0),
    Bgr0(0, 0, 255),     Bgr0(255, 0, 255), Bgr0(0, 255, 255), Bgr0(255, 255, 255),
};

// The constants fold in the offsets 16 and 128: 228224 = 1192 * 16 + 1634 * 128. Thus (16, 128,
// 128) gives 0.
uint32_t ConvertYUVToRGBPixel(int y, int u, int v)
{
    const int r = Clamp((1192 * y + 1634 * v - 228224) >> 10, 0, 255);
    const int g = Clamp((1192 * y - 400 * u - 833 * v + 138752) >> 10, 0, 255);
    const int b = Clamp((1192 * y + 2066 * u - 283520) >> 10, 0, 255);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Returns FALSE only when memory runs out, and the block is then empty.
BOOL EnsureRgb16Table(CONVERT_PARAMS* params, BOOL rgb565)
{
    const int kind = rgb565 ? CONVERT_PARAMS_RGB565_TABLE : CONVERT_PARAMS_RGB555_TABLE;
    if (params->kind == kind && params->data) {
        return TRUE;
    }
    // Whatever the block held is freed first, so a switch between RGB565 and RGB555 rebuilds the
    // table.
    EmptyConvertParams(params);
    const int entries = rgb565 ? 65536 : 32768;
    auto* table = static_cast<uint16_t*>(malloc(entries * sizeof(uint16_t)));
    if (!table) {
        return FALSE;
    }
    for (int index = 0; index < entries; ++index) {
        // Each field widened to 8 bits by repeating its top bits.
        const int yField = index >> 10, u5 = (index >> 5) & 31, v5 = index & 31;
        // Repeating the top bits makes the largest field reach 255: 63 gives 252 | 3 and 31 gives
        // 248 | 7.
        const int y = rgb565 ? (yField << 2 | yField >> 4) : (yField << 3 | yField >> 2);
        const uint32_t rgb = ConvertYUVToRGBPixel(y, u5 << 3 | u5 >> 2, v5 << 3 | v5 >> 2);
        const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        table[index] = static_cast<uint16_t>(rgb565 ? (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3
                                                    : (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3);
    }
    params->kind = kind;
    params->data = table;
    return TRUE;
}
