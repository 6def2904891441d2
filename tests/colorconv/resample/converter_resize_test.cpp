// Resizing and letterboxing through the converter: its resize steps drive the resampler in mode 1 over whole
// pictures, planar and packed, top-down and bottom-up, and inside a letterbox the resampler's copy keeps to
// the inner picture.
#include "colorconv/converter.h"
#include "tests/colorconv/resample/axis_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Plane = std::vector<std::vector<long long>>;

std::unique_ptr<CColorSpaceConverter> Make(eVIDEOFORMAT source, eVIDEOFORMAT destination)
{
    CColorSpaceConverter* converter = nullptr;
    EXPECT_EQ(CColorSpaceConverter::Create(source, destination, TRUE, &converter), S_OK);
    return std::unique_ptr<CColorSpaceConverter>(converter);
}

// Mode 1 over a plane of bytes: across, then down.
Plane Stepped(const Plane& in, int width, int height)
{
    auto mean = [](long long a, long long b) { return HalfMean(a, b); };
    Plane across;
    for (const auto& row : in) {
        across.push_back(SteppingAxis(row, width, mean));
    }
    Plane down;
    for (const auto& column : Transposed(across)) {
        down.push_back(in.size() == 1 ? std::vector<long long>(height, column[0])
                                      : SteppingAxis(column, height, mean));
    }
    return Transposed(down);
}

Plane RandomPlane(int width, int height, std::mt19937& random)
{
    Plane p(height, std::vector<long long>(width));
    for (auto& row : p) {
        for (auto& v : row) {
            v = static_cast<long long>(random() & 255);
        }
    }
    return p;
}

TEST(ResampleThroughConverter, ResizesI420IntoNv12PlaneByPlane)
{
    std::mt19937 random(7);
    struct Size {
        int sw, sh, dw, dh;
    };
    for (const Size s : {Size{10, 6, 16, 8}, Size{16, 8, 6, 4}, Size{9, 7, 14, 4}}) {
        const int scw = (s.sw + 1) / 2, sch = (s.sh + 1) / 2, dcw = (s.dw + 1) / 2, dch = (s.dh + 1) / 2;
        const Plane y = RandomPlane(s.sw, s.sh, random), u = RandomPlane(scw, sch, random),
                    v = RandomPlane(scw, sch, random);
        // I420 in one block: pitch sw rounded up to even, plane height sh rounded up to even.
        const int pitch = s.sw + (s.sw & 1), rows = s.sh + (s.sh & 1), half = pitch / 2;
        std::vector<BYTE> source(pitch * rows + 2 * half * sch);
        for (int r = 0; r < s.sh; ++r) {
            for (int x = 0; x < s.sw; ++x) {
                source[r * pitch + x] = static_cast<BYTE>(y[r][x]);
            }
        }
        for (int r = 0; r < sch; ++r) {
            for (int x = 0; x < scw; ++x) {
                source[pitch * rows + r * half + x] = static_cast<BYTE>(u[r][x]);
                source[pitch * rows + half * sch + r * half + x] = static_cast<BYTE>(v[r][x]);
            }
        }
        const int dPitch = s.dw + 4;
        std::vector<BYTE> destination(dPitch * s.dh + dPitch * dch, 0xEE);
        const auto converter = Make(VIDEOFORMAT_I420, VIDEOFORMAT_NV12);
        ASSERT_EQ(converter->Convert(source.data(), destination.data(), s.sw, s.sh, pitch, rows, s.dw, s.dh,
                                     dPitch, s.dh),
                  S_OK);
        const Plane ey = Stepped(y, s.dw, s.dh), eu = Stepped(u, dcw, dch), ev = Stepped(v, dcw, dch);
        for (int r = 0; r < s.dh; ++r) {
            for (int x = 0; x < s.dw; ++x) {
                ASSERT_EQ(destination[r * dPitch + x], ey[r][x]) << "luma " << r << ", " << x;
            }
        }
        for (int r = 0; r < dch; ++r) {
            for (int x = 0; x < dcw && 2 * x + 1 < s.dw + 1; ++x) {
                ASSERT_EQ(destination[dPitch * s.dh + r * dPitch + 2 * x], eu[r][x])
                    << "U " << r << ", " << x;
                ASSERT_EQ(destination[dPitch * s.dh + r * dPitch + 2 * x + 1], ev[r][x])
                    << "V " << r << ", " << x;
            }
        }
    }
}

// An RGB32 picture of random bytes, alpha 0, `extra` pixels of padding at the end of each row.
std::vector<BYTE> RandomRgb32(int width, int height, int extra, std::mt19937& random)
{
    std::vector<BYTE> p(static_cast<size_t>(width + extra) * 4 * height, 0x55);
    for (int r = 0; r < height; ++r) {
        for (int x = 0; x < width * 4; ++x) {
            p[(r * (width + extra)) * 4 + x] = x % 4 == 3 ? 0 : static_cast<BYTE>(random());
        }
    }
    return p;
}

TEST(ResampleThroughConverter, ResizesBottomUpRgbIntoALetterbox)
{
    std::mt19937 random(11);
    const int sw = 6, sh = 5, fieldW = 12, fieldH = 9, innerW = 9, innerH = 7;
    const std::vector<BYTE> source = RandomRgb32(sw, sh, 0, random);
    std::vector<BYTE> destination(fieldW * 4 * fieldH, 0x77);
    const auto converter = Make(VIDEOFORMAT_RGB32, VIDEOFORMAT_RGB32);
    ASSERT_EQ(converter->AddLetterbox(innerW, innerH), S_OK);
    // The source stored bottom-up: its first displayed row is the last in memory.
    const BYTE* first = source.data() + (sh - 1) * sw * 4;
    ASSERT_EQ(converter->Convert(first, destination.data(), sw, sh, -sw * 4, sh, fieldW, fieldH, fieldW * 4,
                                 fieldH),
              S_OK);
    // Byte k of every pixel is a plane of its own under mode 1.
    const int left = (fieldW - innerW) / 2, top = (fieldH - innerH) / 2;
    for (int k = 0; k < 3; ++k) {
        Plane in(sh, std::vector<long long>(sw));
        for (int r = 0; r < sh; ++r) {
            for (int x = 0; x < sw; ++x) {
                in[r][x] = first[-r * sw * 4 + x * 4 + k];
            }
        }
        const Plane expected = Stepped(in, innerW, innerH);
        for (int r = 0; r < fieldH; ++r) {
            for (int x = 0; x < fieldW; ++x) {
                const bool inner = r >= top && r < top + innerH && x >= left && x < left + innerW;
                const BYTE got = destination[r * fieldW * 4 + x * 4 + k];
                ASSERT_EQ(got, inner ? expected[r - top][x - left] : 0)
                    << "byte " << k << ", row " << r << ", " << x;
            }
        }
    }
}

TEST(ResampleThroughConverter, EqualSizeInsideALetterboxCopiesOnlyThePixels)
{
    // A 6 x 4 picture inside a bitmap 10 pixels wide, into a letterbox of its own size on an 10 x 6 field
    // whose buffer ends with its last row: whole source rows would paint the border and pass the buffer's
    // end.
    std::mt19937 random(3);
    const int sw = 6, sh = 4, stride = 10, fieldW = 10, fieldH = 6;
    const std::vector<BYTE> source = RandomRgb32(sw, sh, stride - sw, random);
    std::vector<BYTE> destination(fieldW * 4 * fieldH, 0x77);
    const auto converter = Make(VIDEOFORMAT_RGB32, VIDEOFORMAT_RGB32);
    ASSERT_EQ(converter->AddLetterbox(sw, sh), S_OK);
    ASSERT_EQ(converter->Convert(source.data(), destination.data(), sw, sh, stride * 4, sh, fieldW, fieldH,
                                 fieldW * 4, fieldH),
              S_OK);
    const int left = 2, top = 1;
    for (int r = 0; r < fieldH; ++r) {
        for (int x = 0; x < fieldW; ++x) {
            const bool inner = r >= top && r < top + sh && x >= left && x < left + sw;
            for (int k = 0; k < 3; ++k) {
                const BYTE got = destination[r * fieldW * 4 + x * 4 + k];
                const BYTE want = inner ? source[(r - top) * stride * 4 + (x - left) * 4 + k] : 0;
                ASSERT_EQ(got, want) << "row " << r << ", pixel " << x << ", byte " << k;
            }
        }
    }
}

}  // namespace
