// Modes 0 to 2 make every buffer when their context is created, so a run allocates nothing. The sanitizers'
// allocator tells every allocation of the process to a hook, which is why this test exists on native only.
#include "colorconv/resample/resample_context.h"
#include "tests/colorconv/resample/plane.h"

#include <gtest/gtest.h>
#include <sanitizer/allocator_interface.h>

#include <atomic>

namespace {

std::atomic<bool> g_Counting{false};
std::atomic<int> g_Allocations{0};

void CountAllocation(const volatile void*, size_t)
{
    if (g_Counting) {
        ++g_Allocations;
    }
}

void IgnoreFree(const volatile void*) {}

struct Case {
    unsigned mode;
    int bits;
    eVIDEOFORMAT format;
    int sw, sh, dw, dh;
};

TEST(ResampleAllocation, ARunOfModesZeroToTwoAllocatesNothing)
{
    const Case cases[] = {
        {RESAMPLE_NEAREST, 8, VIDEOFORMAT_GRAY8, 64, 48, 100, 30},
        {RESAMPLE_STEPPING, 8, VIDEOFORMAT_GRAY8, 64, 48, 130, 97},
        {RESAMPLE_STEPPING, 32, VIDEOFORMAT_RGB32, 40, 30, 17, 11},
        {RESAMPLE_FILTER, 8, VIDEOFORMAT_GRAY8, 64, 48, 21, 90},
        {RESAMPLE_FILTER, 24, VIDEOFORMAT_RGB24, 33, 20, 70, 9},
    };
    // Hooks stay installed for the life of the process; they count only while a run is going on.
    ASSERT_EQ(__sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.bits << " bits");
        const int bytes = c.bits / 8;
        Plane src(c.sw * bytes, c.sh), dst(c.dw * bytes, c.dh);
        RESAMPLE_CONTEXT* context = nullptr;
        ASSERT_EQ(CreateResampleContext(&context, c.dw, c.dh, c.bits, c.sw, c.sh, src.Pitch(), dst.Pitch(),
                                        c.format, c.mode),
                  RESAMPLE_OK);
        g_Allocations = 0;
        g_Counting = true;
        int result = RESAMPLE_OK;
        for (int run = 0; run < 3 && result == RESAMPLE_OK; ++run) {
            result = ResamplePicture(src.Data(), dst.Data(), context);
        }
        g_Counting = false;
        EXPECT_EQ(result, RESAMPLE_OK);
        EXPECT_EQ(g_Allocations.load(), 0);
        EXPECT_EQ(FreeResampleContext(context), RESAMPLE_OK);
    }
}

}  // namespace
