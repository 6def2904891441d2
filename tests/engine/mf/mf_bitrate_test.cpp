// A running encoder's bit rate through the Media Foundation engine's control face, on the software runtime
// and the x265 plug-in module: a new rate is in force at once, and the stream goes on decoding.
#include <gtest/gtest.h>

#include <random>

#include "common/media/guids.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/video.h"

namespace {

constexpr LONGLONG FRAME = 400000;  // 25 frames/s
constexpr LONGLONG SECOND = 10000000;
constexpr int WIDTH = 320;
constexpr int HEIGHT = 256;

class MfBitrateTest : public MfEngineTest {
protected:
    void SetUp() override
    {
        HRESULT hr = S_OK;
        engine = std::make_unique<TestEngine>(&hr);
        ASSERT_EQ(hr, S_OK);
    }

    void Start(uint32_t bitRate)
    {
        H265EncoderSettings settings = DefaultSettings();
        settings.EnableRateControl = 1;
        settings.BitRate = bitRate;
        ASSERT_EQ(StartEngine(*engine, InputType(KSUBTYPE_NV12, {WIDTH, HEIGHT}),
                              OutputType(MAKEFOURCC('H', '2', '6', '5'), WIDTH, HEIGHT), settings),
                  S_OK);
    }

    // Frames of noise, which no encoder compresses much, so that the rate control decides their size.
    void EncodeNoise(int count)
    {
        Bytes bytes(WIDTH * HEIGHT * 3 / 2);
        for (int i = 0; i < count; ++i, ++frames) {
            for (uint8_t& b : bytes) {
                b = static_cast<uint8_t>(random());
            }
            IMFSample* sample = MakeSample(bytes, frames * FRAME, FRAME);
            ASSERT_EQ(engine->EncodeSample(sample), S_OK) << frames;
            sample->Release();
        }
    }

    // The rate that the running encoder reports, in kbit/s; a new one is asked with SetParams' answer.
    uint32_t Rate()
    {
        VideoEncoderParams p{};
        EXPECT_EQ(engine->GetParams(&p), S_OK);
        return p.TargetKbps;
    }
    HRESULT SetRate(uint32_t kbps)
    {
        VideoEncoderParams p{};
        EXPECT_EQ(engine->GetParams(&p), S_OK);
        p.TargetKbps = kbps;
        return engine->SetParams(&p);
    }

    std::vector<OutputSample> Finish()
    {
        EXPECT_EQ(engine->Drain(), S_OK);
        std::vector<OutputSample> out = TakeOutput(*engine);
        Bytes stream;
        for (const OutputSample& s : out) {
            stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
        }
        const DecodedVideo video = DecodeWithFfmpeg(stream);
        EXPECT_EQ(video.messages, "");
        EXPECT_EQ(std::ssize(video.pictures), frames);
        EXPECT_TRUE(engine->errors.empty());
        return out;
    }

    std::unique_ptr<TestEngine> engine;
    std::minstd_rand random{2027};
    int frames = 0;
};

// kbit/s of the pictures shown from `from` to `to`.
double Kbps(const std::vector<OutputSample>& out, LONGLONG from, LONGLONG to)
{
    double bits = 0;
    for (const OutputSample& s : out) {
        if (s.time >= from && s.time < to) {
            bits += 8.0 * static_cast<double>(s.bytes.size());
        }
    }
    return bits / 1000 / (static_cast<double>(to - from) / SECOND);
}

}  // namespace

TEST_F(MfBitrateTest, ANewBitRateIsInForceAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Start(250000));
    ASSERT_NO_FATAL_FAILURE(EncodeNoise(75));
    EXPECT_EQ(Rate(), 250u);
    ASSERT_EQ(SetRate(1000), S_OK);
    EXPECT_EQ(Rate(), 1000u);
    ASSERT_NO_FATAL_FAILURE(EncodeNoise(125));
    const std::vector<OutputSample> out = Finish();
    // x265 keeps some pictures for its look-ahead, which take the new rate; from the fourth second on it is
    // in force.
    EXPECT_LT(Kbps(out, SECOND, 2 * SECOND), 300);
    EXPECT_NEAR(Kbps(out, 4 * SECOND, 8 * SECOND), 1000, 100);
    VideoEncoderStatistics stats{};
    ASSERT_EQ(engine->GetStatistics(&stats), S_OK);
    EXPECT_EQ(stats.TargetBitrate, 1000000u);
}

TEST_F(MfBitrateTest, RatesAcrossTheMultipliersThresholdKeepEncoding)
{
    // 60,000 kbit/s is the most that the SDK's fields hold without a multiplier: lowering across it gives
    // other buffer units and a smaller bitstream, raising across it a larger one. The stream's first rate
    // chose the High tier, which holds every lower rate too.
    ASSERT_NO_FATAL_FAILURE(Start(70000000));
    ASSERT_NO_FATAL_FAILURE(EncodeNoise(10));
    EXPECT_EQ(Rate(), 70000u);
    for (const uint32_t kbps : {50000u, 70000u, 2000u}) {
        SCOPED_TRACE(kbps);
        ASSERT_EQ(SetRate(kbps), S_OK);
        EXPECT_EQ(Rate(), kbps);
        ASSERT_NO_FATAL_FAILURE(EncodeNoise(10));
    }
    Finish();
}

TEST_F(MfBitrateTest, ARateBeyondTheStreamsLevelIsRefusedAndTheOldOneGoesOn)
{
    // 1,000 kbit/s at this size is a level-2 stream; 20,000 kbit/s needs level 4.1, which a running stream
    // cannot take: the change fails and the stream goes on at its own rate.
    ASSERT_NO_FATAL_FAILURE(Start(1000000));
    ASSERT_NO_FATAL_FAILURE(EncodeNoise(10));
    EXPECT_EQ(SetRate(20000), E_FAIL);
    EXPECT_EQ(Rate(), 1000u);
    ASSERT_NO_FATAL_FAILURE(EncodeNoise(10));
    Finish();
}
