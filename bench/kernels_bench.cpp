// Times the encoder's conversions to NV12 at 1920 x 1080 against libyuv's, in one run, one thread, best of
// many runs each. One line per conversion: its name first, ratio=<our time / libyuv's> last.
#include <libyuv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "colorconv/kernels/kernels.h"
#include "colorconv/kernels/nv12_rows.h"
#ifdef KENC_BENCH_PLUGIN
#include "engine/preprocess/rgb4_nv12.h"
#endif

namespace {

// Both dimensions are even, so the 4:2:0 sizes computed in main divide exactly.
constexpr int kWidth = 1920, kHeight = 1080, kRuns = 60;

// Returns the shortest of kRuns timings. Interruptions by other work can only lengthen a run, so
// the minimum is steadier than a mean. 1e30 exceeds any real time, and the first run replaces it.
double BestMilliseconds(const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> time = std::chrono::steady_clock::now() - start;
        best = std::min(best, time.count());
    }
    return best;
}

// Prints one line from the best time of each side over three rounds, 3 x 60 = 180 timed runs
// apiece. A ratio below 1 means that ours is faster. The prefix "# " sets informative lines apart
// from the measured ones.
void Compare(const char* name, const std::function<void()>& ours, const std::function<void()>& theirs,
             const char* prefix = "")
{
    ours();  // the first run touches the memory
    theirs();
    double a = 1e30, b = 1e30;
    // Alternating rounds, so that neither side gets the quieter moments of the machine.
    for (int round = 0; round < 3; ++round) {
        a = std::min(a, BestMilliseconds(ours));
        b = std::min(b, BestMilliseconds(theirs));
    }
    std::printf("%s%-20s ours=%.3fms libyuv=%.3fms ratio=%.2f\n", prefix, name, a, b, a / b);
}

// The seed is fixed, so every run of the program, and every buffer of the same size, gets the same
// bytes and the timings stay comparable.
std::vector<uint8_t> Noise(size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(1);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

}  // namespace

// In each comparison both lambdas read the same source but write to separate buffers, `out` for
// ours and `ref` for libyuv's. Only times are compared, not pixels.
int main()
{
    // One chroma plane of 4:2:0 holds a quarter of the luma's samples: 1920 x 1080 / 4 = 518400
    // bytes.
    const int w = kWidth, h = kHeight, chroma = kWidth * kHeight / 4;
    std::vector<uint8_t> out(w * h * 3 / 2), ref(w * h * 3 / 2);
    uint8_t* y = out.data();
    [[maybe_unused]] uint8_t* uv = out.data() + w * h;  // the plug-in rows take the chroma plane apart
    uint8_t* ry = ref.data();
    uint8_t* ruv = ref.data() + w * h;
    CONVERT_PARAMS params;
    for (const NV12_ROWS_VARIANT& v : GetNv12RowVariants())
        std::printf("# rows available: %s\n", v.name);

    const std::vector<uint8_t> nv12 = Noise(w * h * 3 / 2);
    Compare(
        "nv12-nv12", [&] { CopyNV12(nv12.data(), y, w, h, w, h, w, h, &params); },
        [&] { libyuv::NV12Copy(nv12.data(), w, nv12.data() + w * h, w, ry, w, ruv, w, w, h); });

    const std::vector<uint8_t> i420 = Noise(w * h * 3 / 2);
    const uint8_t* u = i420.data() + w * h;
    const uint8_t* v = u + chroma;
    Compare(
        "i420-nv12", [&] { ConvertI420ToNV12(i420.data(), y, w, h, w, h, w, h, &params); },
        [&] { libyuv::I420ToNV12(i420.data(), w, u, w / 2, v, w / 2, ry, w, ruv, w, w, h); });
    // YV12 stores V before U. The same buffer is read that way here, so libyuv gets the two plane
    // pointers swapped.
    Compare(
        "yv12-nv12", [&] { ConvertYV12ToNV12(i420.data(), y, w, h, w, h, w, h, &params); },
        [&] { libyuv::I420ToNV12(i420.data(), w, v, w / 2, u, w / 2, ry, w, ruv, w, w, h); });

    // Two bytes per pixel, hence the source pitch of 2 * w. YUY2 and UYVY differ only in byte
    // order, so one buffer of noise serves both.
    const std::vector<uint8_t> packed = Noise(w * h * 2);
    Compare(
        "yuy2-nv12", [&] { ConvertYUY2ToNV12(packed.data(), y, w, h, 2 * w, h, w, h, &params); },
        [&] { libyuv::YUY2ToNV12(packed.data(), 2 * w, ry, w, ruv, w, w, h); });
    Compare(
        "uyvy-nv12", [&] { ConvertUYVYToNV12(packed.data(), y, w, h, 2 * w, h, w, h, &params); },
        [&] { libyuv::UYVYToNV12(packed.data(), 2 * w, ry, w, ruv, w, w, h); });

    const std::vector<uint8_t> rgb32 = Noise(w * h * 4);
    Compare(
        "rgb32-nv12", [&] { ConvertRGB32ToNV12(rgb32.data(), y, w, h, 4 * w, h, w, h, &params); },
        [&] { libyuv::ARGBToNV12(rgb32.data(), 4 * w, ry, w, ruv, w, w, h); });
    // The SSE4.1 rows, for processors without AVX2; informative lines only.
    const NV12_ROWS best = g_Nv12Rows;
    for (const NV12_ROWS_VARIANT& variant : GetNv12RowVariants()) {
        if (std::string(variant.name) != "sse4.1")
            continue;
        // The Convert functions take their rows from this global, so assigning it switches our
        // side alone; libyuv still chooses its own code for the processor.
        g_Nv12Rows = variant.rows;
        Compare(
            "rgb32-nv12 sse4.1", [&] { ConvertRGB32ToNV12(rgb32.data(), y, w, h, 4 * w, h, w, h, &params); },
            [&] { libyuv::ARGBToNV12(rgb32.data(), 4 * w, ry, w, ruv, w, w, h); }, "# ");
        Compare(
            "yuy2-nv12 sse4.1", [&] { ConvertYUY2ToNV12(packed.data(), y, w, h, 2 * w, h, w, h, &params); },
            [&] { libyuv::YUY2ToNV12(packed.data(), 2 * w, ry, w, ruv, w, w, h); }, "# ");
    }
    // Puts the startup choice back, so that what follows does not run on the SSE4.1 rows.
    g_Nv12Rows = best;
#ifdef KENC_BENCH_PLUGIN
    Compare(
        "rgb32-nv12-plugin", [&] { ConvertRGB4ToNV12(rgb32.data(), 4 * w, y, uv, w, w, w, h); },
        [&] { libyuv::ARGBToNV12(rgb32.data(), 4 * w, ry, w, ruv, w, w, h); });
#else
    std::printf("# rgb32-nv12-plugin: the colour-conversion plug-in's rows are not in this build\n");
#endif
    EmptyConvertParams(&params);
    return 0;
}
