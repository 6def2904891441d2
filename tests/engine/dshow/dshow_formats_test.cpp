// The DirectShow engine in Wine's filter graph on the software runtime and the x265 plug-in module: samples
// of every accepted format, also pictures inside larger bitmaps, become a stream that ffmpeg decodes to the
// pictures that went in, stamped with their times.
#include <gtest/gtest.h>

#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/engine/dshow/graph_filters.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/video.h"

namespace {

constexpr LONGLONG FRAME = 400000;
constexpr int FRAMES = 6;

class DshowFormatsTest : public EncoderGraphTest, public testing::WithParamInterface<Format> {};

}  // namespace

TEST_P(DshowFormatsTest, EveryFormatDecodesToItsPictures)
{
    const Format& f = GetParam();
    const Bytes first = Pack(MovingPicture(f.width, f.height, 0), f.layout, f.bitmap);
    source->Pin().minimumBuffer = static_cast<LONG>(first.size());
    ASSERT_NO_FATAL_FAILURE(Connect(TypeOf(f)));
    ASSERT_NO_FATAL_FAILURE(Run());

    for (int i = 0; i < FRAMES; ++i) {
        const Bytes bytes = Pack(MovingPicture(f.width, f.height, i), f.layout, f.bitmap);
        ASSERT_EQ(source->Pin().SendBytes(bytes, i * FRAME, (i + 1) * FRAME), S_OK) << i;
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->starts.size(), static_cast<size_t>(FRAMES));
    for (int i = 0; i < FRAMES; ++i) {
        EXPECT_EQ(sink->starts[i], i * FRAME) << i;
        EXPECT_EQ(sink->stops[i], (i + 1) * FRAME) << i;
    }
    EXPECT_TRUE(sink->syncPoints[0]);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, f.width, f.height, FRAMES));
}

INSTANTIATE_TEST_SUITE_P(Formats, DshowFormatsTest, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<Format>& info) {
                             return std::string(info.param.name);
                         });
