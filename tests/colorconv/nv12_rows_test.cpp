// Every vector variant of the encoder's rows writes exactly the bytes of the plain rows, on random and
// extreme input, at every width around the vector steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "colorconv/kernels/nv12_rows.h"
#include "tests/support/host.h"

namespace {

struct RowInput {
    Bytes s0, s1;
};

Bytes Noise(std::mt19937& random, size_t size, int mode)
{
    Bytes bytes(size);
    for (auto& b : bytes) {
        // Mode 1 and 2 take only the extremes, which reach the ends of every range.
        b = mode == 0 ? static_cast<uint8_t>(random()) : (random() & 1) ? 255 : 0;
        if (mode == 2) {
            b = 255;
        }
    }
    return bytes;
}

class Nv12RowVariants : public testing::Test {
protected:
    void SetUp() override
    {
        const unsigned seed = std::random_device{}();
        std::printf("seed %u\n", seed);
        m_Random.seed(seed);
        m_Variants = GetNv12RowVariants();
        // This machine's vector variants must really be here; a missing one is not a pass.
        if (__builtin_cpu_supports("avx2")) {
            ASSERT_EQ(m_Variants.size(), 3u);
        }
    }

    // Runs `run` for the plain variant and every other one over the same input, and compares the outputs.
    template <typename Run>
    void Compare(const char* what, int units, size_t inputBytesPerUnit, size_t outputBytesPerUnit, Run run)
    {
        for (int mode = 0; mode < 3; ++mode) {
            const Bytes s0 = Noise(m_Random, units * inputBytesPerUnit + 1, mode);
            const Bytes s1 = Noise(m_Random, units * inputBytesPerUnit + 1, mode);
            const Bytes canvas = Noise(m_Random, units * outputBytesPerUnit + 8, 0);
            Bytes expected[3] = {canvas, canvas, canvas};
            run(m_Variants[0].rows, s0, s1, expected);
            for (size_t v = 1; v < m_Variants.size(); ++v) {
                Bytes actual[3] = {canvas, canvas, canvas};
                run(m_Variants[v].rows, s0, s1, actual);
                for (int plane = 0; plane < 3; ++plane) {
                    ASSERT_EQ(actual[plane], expected[plane])
                        << what << " " << m_Variants[v].name << " units " << units << " mode " << mode;
                }
            }
        }
    }

    std::mt19937 m_Random;
    std::vector<NV12_ROWS_VARIANT> m_Variants;
};

TEST_F(Nv12RowVariants, InterleaveGivesThePlainBytes)
{
    for (int pairs = 0; pairs < 200; ++pairs) {
        Compare("interleave", pairs, 1, 2,
                [&](const NV12_ROWS& rows, const Bytes& u, const Bytes& v, Bytes* out) {
                    rows.interleave(u.data(), v.data(), out[0].data(), pairs);
                });
    }
}

TEST_F(Nv12RowVariants, PackedRowPairsGiveThePlainBytes)
{
    for (int width = 0; width < 200; ++width) {
        for (bool single : {false, true}) {
            Compare("packed", width, 2, 1,
                    [&](const NV12_ROWS& rows, const Bytes& s0, const Bytes& s1, Bytes* out) {
                        // A single last row passes its own row twice and no second luma row.
                        const uint8_t* second = single ? s0.data() : s1.data();
                        rows.yuy2(s0.data(), second, out[0].data(), single ? nullptr : out[1].data(),
                                  out[2].data(), width);
                        rows.uyvy(s1.data(), second, out[1].data(), single ? nullptr : out[0].data(),
                                  out[2].data(), width);
                    });
        }
    }
}

TEST_F(Nv12RowVariants, Rgb32RowPairsGiveThePlainBytes)
{
    for (int blocks = 0; blocks < 100; ++blocks) {
        Compare("rgb32", blocks, 8, 2,
                [&](const NV12_ROWS& rows, const Bytes& s0, const Bytes& s1, Bytes* out) {
                    rows.rgb32(s0.data(), s1.data(), out[0].data(), out[1].data(), out[2].data(), blocks);
                });
    }
}

}  // namespace
