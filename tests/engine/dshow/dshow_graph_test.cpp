// The DirectShow engine on the software runtime and the x265 plug-in module: in Wine's filter graph between
// a test source and a test sink, and outside any graph as the stream-header extractor drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "common/baseclasses/streams.h"
#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/engine/dshow/graph_filters.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/video.h"

namespace {

constexpr LONGLONG FRAME = 400000;
constexpr int WIDTH = 96;
constexpr int HEIGHT = 64;

HRESULT SendPicture(TestSourcePin& pin, int index)
{
    return pin.SendBytes(Pack(MovingPicture(WIDTH, HEIGHT, index), Layout::NV12), index * FRAME,
                         (index + 1) * FRAME);
}

class DshowGraphTest : public EncoderGraphTest {
protected:
    // preset 4 (low latency) makes each frame come out at once.
    void Build(uint32_t preset = 0)
    {
        source->Pin().minimumBuffer = WIDTH * HEIGHT * 3 / 2;
        // While the sink holds the delivery thread, the core keeps the inputs whose surfaces the SDK holds.
        source->Pin().minimumBuffers = 24;
        ASSERT_NO_FATAL_FAILURE(Connect(InputType(KSUBTYPE_NV12, {WIDTH, HEIGHT})));
        if (preset) {
            VideoEncoderParams p = encoder->StoredParams();
            p.Preset = preset;
            p.RateControlMethod = MFX_RATECONTROL_VBR;
            p.TargetKbps = 500;
            ASSERT_EQ(encoder->SetParams(&p), S_OK);
        }
        ASSERT_NO_FATAL_FAILURE(Run());
    }
};

// Collects what the blank frame's run makes.
class Collector : public INotifier {
public:
    int NotifyBitstream(mfxBitstream* bs) override
    {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), bs->Data + bs->DataOffset, bs->Data + bs->DataOffset + bs->DataLength);
        return 0;
    }
    std::mutex mutex;
    Bytes bytes;
};

bool HasNalUnit(const Bytes& stream, int type)
{
    for (size_t i = 0; i + 4 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 &&
            ((stream[i + 3] >> 1) & 0x3F) == type) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST_F(DshowGraphTest, SamplesBecomeADecodableStream)
{
    Build();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->starts.size(), 10u);
    const std::vector<int> order = sink->SamplesInDisplayOrder();
    ASSERT_EQ(order.size(), 10u);
    for (size_t shown = 0; shown < order.size(); ++shown) {
        EXPECT_EQ(sink->starts[order[shown]], static_cast<REFERENCE_TIME>(shown) * FRAME) << shown;
    }
    EXPECT_TRUE(sink->syncPoints[0]);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 10));
    VideoEncoderStatistics stats{};
    ASSERT_EQ(encoder->GetStatistics(&stats), S_OK);
    EXPECT_EQ(stats.FramesSubmitted, 10u);
    EXPECT_EQ(stats.FramesEncoded, 10u);
}

TEST_F(DshowGraphTest, AFlushRestartsTheStream)
{
    Build();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), 20 + i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverBeginFlush(), S_OK);
    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    {
        std::lock_guard lock(sink->mutex);
        EXPECT_EQ(sink->flushes, 1);
        sink->stream.clear();
        sink->starts.clear();
    }
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 6));
}

TEST_F(DshowGraphTest, AFlushReachesABlockedDownstreamBeforeTheEncoderRestarts)
{
    Build(4);
    sink->hold = true;
    // As in a graph, the source's own thread streams and the flush comes from another one. With downstream
    // holding the delivery thread, the streaming thread ends up blocked inside the encoder, and only the
    // flush lets it go; it stops at the first picture refused.
    std::atomic<int> sent{0};
    std::thread streaming([&] {
        while (sent < 64 && SendPicture(source->Pin(), 30 + sent) == S_OK) {
            ++sent;
        }
    });
    const bool held = WaitFor([&] { return sink->holding.load(); });
    // The restart waits for the delivery thread, which only the flush downstream lets go.
    const HRESULT begun = source->Pin().DeliverBeginFlush();
    sink->hold = false;
    streaming.join();
    ASSERT_TRUE(held);
    ASSERT_EQ(begun, S_OK);
    ASSERT_EQ(source->Pin().DeliverEndFlush(), S_OK);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    // Nothing from before the flush comes out after it.
    std::vector<REFERENCE_TIME> starts = sink->starts;
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(starts, std::vector<REFERENCE_TIME>({0, FRAME, 2 * FRAME, 3 * FRAME}));
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 4));
}

TEST_F(DshowGraphTest, APausedGraphKeepsTheFrameOfItsEncoder)
{
    Build();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    ASSERT_TRUE(encoder->GetEncoder()->m_bInitialized);
    // A record with another width (SetParams' first step; the graph refuses its reconnection while paused):
    // the encoder that runs keeps its frame.
    VideoEncoderParams p = encoder->StoredParams();
    p.CropW = WIDTH / 2;
    ASSERT_EQ(encoder->ApplyParams(&p), MFX_ERR_NONE);
    EXPECT_EQ(encoder->EncoderParams().mfx.FrameInfo.CropW, WIDTH);
    EXPECT_EQ(encoder->VppParams().vpp.Out.CropW, WIDTH);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    for (int i = 2; i < 5; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 5));
}

TEST_F(DshowGraphTest, ABitRateSetWhileRunningIsInForceAtOnce)
{
    // A picture large enough that the rate control, not the picture's own size, decides the rate.
    constexpr int W = 320;
    constexpr int H = 256;
    source->Pin().minimumBuffer = W * H * 3 / 2;
    source->Pin().minimumBuffers = 24;
    ASSERT_NO_FATAL_FAILURE(Connect(InputType(KSUBTYPE_NV12, {W, H})));
    VideoEncoderParams p = encoder->StoredParams();
    p.RateControlMethod = MFX_RATECONTROL_CBR;
    p.TargetKbps = 250;
    ASSERT_EQ(encoder->SetParams(&p), S_OK);
    ASSERT_NO_FATAL_FAILURE(Run());
    // Noise, which no encoder compresses much, so that the rate control decides the sizes.
    std::minstd_rand random(2027);
    Bytes noise(W * H * 3 / 2);
    const auto send = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            for (uint8_t& b : noise) {
                b = static_cast<uint8_t>(random());
            }
            ASSERT_EQ(source->Pin().SendBytes(noise, i * FRAME, (i + 1) * FRAME), S_OK) << i;
        }
    };
    ASSERT_NO_FATAL_FAILURE(send(0, 75));
    VideoEncoderParams running{};
    ASSERT_EQ(encoder->GetParams(&running), S_OK);
    EXPECT_EQ(running.TargetKbps, 250u);
    running.TargetKbps = 1000;
    ASSERT_EQ(encoder->SetParams(&running), S_OK);
    ASSERT_EQ(encoder->GetParams(&running), S_OK);
    EXPECT_EQ(running.TargetKbps, 1000u);
    ASSERT_NO_FATAL_FAILURE(send(75, 125));
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    // From the fourth second on (x265's look-ahead has taken the rest) the new rate is in force.
    double bits = 0;
    for (size_t i = 0; i < sink->starts.size(); ++i) {
        const size_t end = i + 1 < sink->offsets.size() ? sink->offsets[i + 1] : sink->stream.size();
        if (sink->starts[i] >= 100 * FRAME && sink->starts[i] < 200 * FRAME) {
            bits += 8.0 * static_cast<double>(end - sink->offsets[i]);
        }
    }
    EXPECT_NEAR(bits / 4000, 1000, 100);
    EXPECT_EQ(DecodeWithFfmpeg(sink->stream).pictures.size(), 200u);
}

TEST_F(DshowGraphTest, StopAndRunAgain)
{
    Build();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    EXPECT_EQ(encoder->EncodeSample(nullptr, 0, 0), VFW_E_WRONG_STATE);
    {
        std::lock_guard lock(sink->mutex);
        sink->stream.clear();
        sink->starts.clear();
    }
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    OAFilterState state = State_Stopped;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(SendPicture(source->Pin(), i), S_OK);
    }
    ASSERT_EQ(source->Pin().DeliverEndOfStream(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream());
    std::lock_guard lock(sink->mutex);
    EXPECT_TRUE(DecodesToMovingPictures(sink->stream, WIDTH, HEIGHT, 5));
}

TEST_F(DshowGraphTest, BlankFrameGivesTheParameterSetsOfTheMediaFoundationPicture)
{
    for (auto [width, height] : {std::pair{720, 480}, {1360, 768}}) {
        Collector collector;
        const H265EncoderSettings settings = DefaultSettings();
        ASSERT_EQ(encoder->EncodeBlankFrame(&settings, 0, Ref(InputType(KSUBTYPE_YUY2, {width, height})),
                                            &collector),
                  S_OK);
        EXPECT_EQ(encoder->GetEncoder()->m_hDeliveryThread, nullptr) << "the core was left running";
        std::lock_guard lock(collector.mutex);
        ASSERT_FALSE(collector.bytes.empty());
        EXPECT_TRUE(HasNalUnit(collector.bytes, 32));  // VPS
        EXPECT_TRUE(HasNalUnit(collector.bytes, 33));  // SPS
        EXPECT_TRUE(HasNalUnit(collector.bytes, 34));  // PPS
        // The SDK encodes the frame that the Media Foundation engine gives it: the width rounded up to 16.
        const mfxFrameInfo& coded = encoder->GetEncoder()->m_EncoderParams.mfx.FrameInfo;
        EXPECT_EQ(coded.Width, (width + 15) / 16 * 16);
        EXPECT_EQ(coded.Height, (height + 31) / 32 * 32);
        const ScratchFolder folder;
        folder.Write("blank.h265", collector.bytes);
        const ProgramResult probe = folder.Run(
            "ffprobe -v error -f hevc -show_entries stream=width,height -of default=noprint_wrappers=1 "
            "blank.h265");
        char expected[64];
        std::snprintf(expected, sizeof expected, "width=%d\nheight=%d", width, height);
        EXPECT_NE(probe.output.find(expected), std::string::npos) << probe.output;
    }
}

TEST_F(DshowGraphTest, BlankFrameFailuresStopTheCore)
{
    Collector collector;
    H265EncoderSettings settings = DefaultSettings();
    EXPECT_EQ(encoder->EncodeBlankFrame(&settings, 0, nullptr, &collector), E_POINTER);
    CMediaType noHeader(&MEDIATYPE_Video);
    noHeader.SetSubtype(&KSUBTYPE_NV12);
    EXPECT_EQ(encoder->EncodeBlankFrame(&settings, 0, &noHeader, &collector), E_INVALIDARG);
    EXPECT_EQ(encoder->EncodeBlankFrame(&settings, 0, Ref(InputType(KSUBTYPE_NV12, {64, 64})), &collector),
              S_OK);
    EXPECT_EQ(encoder->GetEncoder()->m_hDeliveryThread, nullptr);
}
