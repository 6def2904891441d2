// The encoder plug-in's split of interleaved chroma into the planes that x265 takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/mfx/x265/chroma_split.h"

namespace {

// Widths on both sides of the sixteen samples that one vector step takes, with rows that start at odd
// addresses and a pitch wider than the row.
TEST(SplitChroma, WritesEachRowsSamplesAndNothingElse)
{
    constexpr uint8_t UNTOUCHED = 0xA5;
    constexpr int HEIGHT = 3;
    for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 88}) {
        SCOPED_TRACE(width);
        const int pitch = 2 * width + 7;
        std::vector<uint8_t> uv(1 + static_cast<size_t>(pitch) * HEIGHT);
        for (size_t i = 0; i < uv.size(); ++i)
            uv[i] = static_cast<uint8_t>(i * 7 + 3);
        const size_t plane = static_cast<size_t>(width) * HEIGHT;
        std::vector<uint8_t> u(plane + 2, UNTOUCHED), v(plane + 2, UNTOUCHED);
        x265plugin::SplitChroma(uv.data() + 1, pitch, u.data() + 1, v.data() + 1, width, HEIGHT);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t from = 1 + static_cast<size_t>(y) * pitch + 2 * x;
                const size_t to = 1 + static_cast<size_t>(y) * width + x;
                ASSERT_EQ(u[to], uv[from]) << "U at " << x << "," << y;
                ASSERT_EQ(v[to], uv[from + 1]) << "V at " << x << "," << y;
            }
        }
        for (const std::vector<uint8_t>* out : {&u, &v}) {
            EXPECT_EQ(out->front(), UNTOUCHED);
            EXPECT_EQ(out->back(), UNTOUCHED);
        }
    }
}

}  // namespace
