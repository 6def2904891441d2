// The plug-in's thread pool under a system that cannot give its NUMA masks (as Wine cannot): x265 must get
// one pool of a thread per logical processor, and so the same frame threads, at every opening.
#include <gtest/gtest.h>

#include <windows.h>

#include <x265.h>

#include <cstdlib>
#include <set>

#include "platform/mfx/x265/thread_pool.h"

namespace {

// What an encoder opened for 1080p25 after SizeThreadPool runs with: its pools string and frame threads.
struct Opened {
    bool masksKnown = false;
    long pool = -1;  // the size asked for, -1 when SizeThreadPool left it to x265
    int frameThreads = 0;
};

Opened OpenOne()
{
    Opened opened;
    GROUP_AFFINITY mask{};
    opened.masksKnown = GetNumaNodeProcessorMaskEx(0, &mask) != FALSE;
    x265_param* param = x265_param_alloc();
    EXPECT_NE(param, nullptr);
    if (!param) {
        return opened;
    }
    x265_param_default_preset(param, "ultrafast", nullptr);
    param->sourceWidth = 1920;
    param->sourceHeight = 1080;
    param->fpsNum = 25;
    param->fpsDenom = 1;
    param->logLevel = X265_LOG_NONE;
    x265plugin::SizeThreadPool(*param);
    if (param->numaPools) {
        opened.pool = std::strtol(param->numaPools, nullptr, 10);
    }
    x265_encoder* encoder = x265_encoder_open(param);
    EXPECT_NE(encoder, nullptr);
    if (encoder) {
        x265_param used;
        x265_encoder_parameters(encoder, &used);
        opened.frameThreads = used.frameNumThreads;
        x265_encoder_close(encoder);
    }
    x265_param_free(param);
    return opened;
}

TEST(ThreadPool, EveryEncoderGetsOneThreadPerProcessorWhereTheMasksAreMissing)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    std::set<int> frameThreads;
    for (int i = 0; i < 6; ++i) {
        const Opened opened = OpenOne();
        if (opened.masksKnown) {
            EXPECT_EQ(opened.pool, -1) << "with the masks known, x265 sizes its own pool";
        } else {
            EXPECT_EQ(opened.pool, static_cast<long>(info.dwNumberOfProcessors));
        }
        ASSERT_GT(opened.frameThreads, 0);
        frameThreads.insert(opened.frameThreads);
    }
    EXPECT_EQ(frameThreads.size(), 1u) << "the frame threads changed from one encoder to the next";
}

}  // namespace
