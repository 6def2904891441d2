// What a host meets of the encoding engine over the software runtime and the x265 plug-in module: an output
// rate other than the input's gives that rate's frames, every sample carries the time of the picture that
// it holds, and a bit rate set while streaming is in force at once.
#include <mferror.h>

#include <random>

#include "tests/support/display_order.h"
#include "tests/system/encoder_host.h"

namespace {

constexpr LONGLONG SECOND = 10000000;

class EngineRuntimeTest : public DefaultEncoderTest {
protected:
    std::vector<EncodedSample> EndStream()
    {
        EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
        EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
        return PullAll(transform.Get());
    }
};

// For each picture in display order, the time of the sample that holds it.
std::vector<LONGLONG> TimesInDisplayOrder(const std::vector<EncodedSample>& samples)
{
    std::vector<std::span<const uint8_t>> pieces;
    for (const EncodedSample& s : samples) {
        pieces.emplace_back(s.bytes);
    }
    std::vector<LONGLONG> times;
    for (const int index : SamplesInDisplayOrder(pieces)) {
        times.push_back(samples[index].time);
    }
    return times;
}

}  // namespace

TEST_F(EngineRuntimeTest, SamplesCarryTheTimesOfTheirPicturesWhateverTheirOrder)
{
    // The default settings make B pictures, so samples leave in another order than their pictures show.
    const InputFormat format{"NV12_320x256", Layout::NV12, 320, 256};
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), format, 0);
    ASSERT_TRUE(output);
    const std::vector<EncodedSample> samples = EncodeMovingPictures(transform.Get(), format, 12);
    ASSERT_EQ(samples.size(), 12u);
    bool reordered = false;
    for (size_t i = 1; i < samples.size(); ++i) {
        reordered |= samples[i].time < samples[i - 1].time;
    }
    EXPECT_TRUE(reordered);
    std::vector<LONGLONG> expected;
    for (int i = 0; i < 12; ++i) {
        expected.push_back(i * FRAME_TIME);
    }
    EXPECT_EQ(TimesInDisplayOrder(samples), expected);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), samples), format.width, format.height, 12));
}

TEST_F(EngineRuntimeTest, TwiceTheInputRateGivesTwiceTheFrames)
{
    // YUY2 at this size goes through the SDK's pre-processing, which repeats frames for the output rate.
    const InputFormat format{"YUY2_320x256", Layout::YUY2, 320, 256};
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(format).Get(), 0), S_OK);
    ComPtr<IMFMediaType> output;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &output), S_OK);
    ASSERT_EQ(MFSetAttributeRatio(output.Get(), MF_MT_FRAME_RATE, 50, 1), S_OK);
    ASSERT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
    std::vector<EncodedSample> samples;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(PushPicture(transform.Get(), format, i, &samples), S_OK) << i;
    }
    for (EncodedSample& s : EndStream()) {
        samples.push_back(std::move(s));
    }
    ASSERT_EQ(samples.size(), 60u);
    const std::vector<LONGLONG> times = TimesInDisplayOrder(samples);
    ASSERT_EQ(times.size(), 60u);
    for (size_t shown = 0; shown < times.size(); ++shown) {
        EXPECT_EQ(times[shown], static_cast<LONGLONG>(shown) * FRAME_TIME / 2) << shown;
    }
    const DecodedVideo video = DecodeWithFfmpeg(ToAnnexB(output.Get(), samples));
    EXPECT_EQ(video.messages, "");
    ASSERT_EQ(video.pictures.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(LooksLike(video.pictures[i], MovingPicture(format.width, format.height, i / 2))) << i;
    }
}

TEST_F(EngineRuntimeTest, ABitRateSetWhileStreamingIsInForceAtOnce)
{
    const InputFormat format{"NV12_320x256", Layout::NV12, 320, 256};
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), format, 0);
    ASSERT_TRUE(output);
    ASSERT_EQ(PutProperty(transform.Get(), L"EnableRateControl", Bool(true)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"BitRate", Long(250000)), S_OK);
    ComPtr<IConfigureVideoEncoderFace> configure;
    ASSERT_EQ(transform->QueryInterface(IID_IConfigureVideoEncoderFace,
                                        reinterpret_cast<void**>(configure.GetAddressOf())),
              S_OK);
    constexpr int TARGET_KBPS = 18;  // the word of the parameter record

    // Noise, which no encoder compresses much, so that the rate control decides the sizes.
    std::minstd_rand random(2027);
    Bytes noise(format.width * format.height * 3 / 2);
    std::vector<EncodedSample> samples;
    const auto push = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            for (uint8_t& b : noise) {
                b = static_cast<uint8_t>(random());
            }
            ASSERT_EQ(PushSample(transform.Get(), MakeSample(noise, i * FRAME_TIME).Get(), &samples), S_OK);
        }
    };
    ASSERT_NO_FATAL_FAILURE(push(0, 75));
    uint32_t params[28] = {};
    ASSERT_EQ(configure->GetParams(params), S_OK);
    EXPECT_EQ(params[TARGET_KBPS], 250u);
    params[TARGET_KBPS] = 1000;
    ASSERT_EQ(configure->SetParams(params), S_OK);
    ASSERT_EQ(configure->GetParams(params), S_OK);
    EXPECT_EQ(params[TARGET_KBPS], 1000u);
    ASSERT_NO_FATAL_FAILURE(push(75, 125));
    for (EncodedSample& s : EndStream()) {
        samples.push_back(std::move(s));
    }

    // x265 keeps some pictures for its look-ahead, which take the new rate; from the fourth second on it is
    // in force.
    double bits = 0;
    for (const EncodedSample& s : samples) {
        if (s.time >= 4 * SECOND && s.time < 8 * SECOND) {
            bits += 8.0 * static_cast<double>(s.bytes.size());
        }
    }
    EXPECT_NEAR(bits / 4000, 1000, 100);
    const DecodedVideo video = DecodeWithFfmpeg(ToAnnexB(output.Get(), samples));
    EXPECT_EQ(video.messages, "");
    EXPECT_EQ(video.pictures.size(), 200u);
}
