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
    // Each sample carries the times of the picture that it holds.
    const std::vector<int> order = sink->SamplesInDisplayOrder();
    ASSERT_EQ(order.size(), static_cast<size_t>(FRAMES));
    for (int shown = 0; shown < FRAMES; ++shown) {
        EXPECT_EQ(sink->starts[order[shown]], shown * FRAME) << shown;
        EXPECT_EQ(sink->stops[order[shown]], (shown + 1) * FRAME) << shown;
    }
    EXPECT_TRUE(sink->syncPoints[0]);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, f.width, f.height, FRAMES));
}

INSTANTIATE_TEST_SUITE_P(Formats, DshowFormatsTest, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<Format>& info) {
                             return std::string(info.param.name);
                         });

class DshowFramingTest : public EncoderGraphTest {};

TEST_F(DshowFramingTest, LengthPrefixedSamplesHoldOneAccessUnitEach)
{
    const Format& f = FORMATS[0];
    source->Pin().minimumBuffer = f.width * f.height * 3 / 2;
    const CMediaType output = OutputType(MAKEFOURCC('h', 'v', 'c', '1'), f.width, f.height);
    ASSERT_NO_FATAL_FAILURE(Connect(TypeOf(f)));
    // Applying the settings reconnected the output with the encoder's own type: downstream now asks for
    // length prefixes.
    ASSERT_EQ(graph->Disconnect(encoder->GetPin(1)), S_OK);
    ASSERT_EQ(graph->Disconnect(sink->GetPin(0)), S_OK);
    ASSERT_EQ(graph->ConnectDirect(encoder->GetPin(1), sink->GetPin(0), &output), S_OK);
    ASSERT_NO_FATAL_FAILURE(Run());
    for (int i = 0; i < 4; ++i) {
        const Bytes bytes = Pack(MovingPicture(f.width, f.height, i), f.layout);
        ASSERT_EQ(source->Pin().SendBytes(bytes, i * FRAME, (i + 1) * FRAME), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_EQ(sink->starts.size(), 4u);
    // Each NAL unit carries a 4-byte big-endian length; turned back into start codes, ffmpeg decodes them.
    Bytes stream;
    for (size_t at = 0; at + 4 <= sink->stream.size();) {
        const Bytes& s = sink->stream;
        const size_t length =
            (size_t{s[at]} << 24) | (size_t{s[at + 1]} << 16) | (size_t{s[at + 2]} << 8) | s[at + 3];
        ASSERT_LE(at + 4 + length, s.size());
        stream.insert(stream.end(), {0, 0, 0, 1});
        stream.insert(stream.end(), s.begin() + static_cast<long>(at + 4),
                      s.begin() + static_cast<long>(at + 4 + length));
        at += 4 + length;
    }
    EXPECT_TRUE(DecodesToMovingPictures(stream, f.width, f.height, 4));
}
