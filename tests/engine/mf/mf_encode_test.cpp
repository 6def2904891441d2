// The Media Foundation engine on the software runtime and the x265 plug-in module: samples of every
// accepted format become a stream that ffmpeg decodes to the pictures that went in.
#include <gtest/gtest.h>

#include "common/media/guids.h"
#include "engine/params/media_utils.h"
#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/display_order.h"
#include "tests/support/video.h"

namespace {

// Media Foundation counts time in units of 100 ns, so 400,000 is 40 ms, or 25 frames/s.
constexpr LONGLONG FRAME = 400000;

// The fixture for the format tests: it owns one engine and supplies the helpers that feed it and
// check its stream. The streaming tests below inherit both.
class MfEncodeTest : public MfEngineTest, public testing::WithParamInterface<Format> {
protected:
    // Runs before each test, and the tests that loop over cases also call it by hand: assigning a
    // new engine destroys the one of the case before, so no state passes from one case to the
    // next.
    void SetUp() override
    {
        HRESULT hr = S_OK;
        engine = std::make_unique<TestEngine>(&hr);
        ASSERT_EQ(hr, S_OK);
    }

    // Encodes `count` pictures from number `first` on. The number fixes both the content and the
    // time, so picture 20 carries the time 20 × FRAME. The first result other than S_OK ends the
    // loop and is returned.
    HRESULT EncodeFrames(const Format& f, int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            const Bytes bytes = Pack(MovingPicture(f.width, f.height, i), f.layout, f.bitmap);
            IMFSample* sample = MakeSample(bytes, i * FRAME, FRAME);
            const HRESULT hr = engine->EncodeSample(sample);
            // Released before the result is looked at, so that the early return leaves no
            // reference behind.
            sample->Release();
            if (hr != S_OK) {
                return hr;
            }
        }
        return S_OK;
    }

    // The samples' bytes, after checking that the pictures in display order carry the times 0, frame, 2 ×
    // frame and so on, each lasting one frame.
    Bytes Stream(std::vector<OutputSample> samples, int* pKeys = nullptr, LONGLONG frame = FRAME)
    {
        Bytes stream;
        // The spans point into the bytes of `samples`, which is this function's own copy and
        // outlives them.
        std::vector<std::span<const uint8_t>> pieces;
        for (const OutputSample& s : samples) {
            // Adds to the caller's count without resetting it, so the caller starts it at 0.
            if (pKeys) {
                *pKeys += s.cleanPoint ? 1 : 0;
            }
            stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
            pieces.emplace_back(s.bytes);
        }
        const std::vector<int> order = SamplesInDisplayOrder(pieces);
        EXPECT_EQ(order.size(), samples.size());
        // Samples arrive in coding order, in which a B picture follows the later picture it refers
        // to. For an order of {0, 2, 1}, sample 2 is shown second and must carry the time 1 ×
        // frame, and sample 1 the time 2 × frame.
        for (size_t shown = 0; shown < order.size(); ++shown) {
            EXPECT_EQ(samples[order[shown]].time, static_cast<LONGLONG>(shown) * frame) << shown;
            EXPECT_EQ(samples[order[shown]].duration, frame) << shown;
        }
        return stream;
    }

    std::unique_ptr<TestEngine> engine;
};

}  // namespace

TEST_P(MfEncodeTest, EveryFormatDecodesToItsPictures)
{
    const Format& f = GetParam();
    ASSERT_EQ(StartEngine(*engine, TypeOf(f), OutputType(MAKEFOURCC('H', '2', '6', '5'), f.width, f.height)),
              S_OK);
    ASSERT_EQ(EncodeFrames(f, 0, 8), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 8u);
    int keys = 0;
    EXPECT_TRUE(DecodesToMovingPictures(Stream(out, &keys), f.width, f.height, 8));
    EXPECT_GE(keys, 1);
    // A decoder can only start at a clean point, so the first sample must be one, whatever the
    // count of the others.
    EXPECT_EQ(out[0].cleanPoint, 1u);
    EXPECT_TRUE(engine->errors.empty());
}

// GoogleTest evaluates the generator when it registers the parameterized tests in InitGoogleTest,
// after static initialization, so FORMATS is filled by then although another source file defines
// it.
INSTANTIATE_TEST_SUITE_P(Formats, MfEncodeTest, testing::ValuesIn(FORMATS),
                         [](const testing::TestParamInfo<Format>& info) {
                             // The name becomes part of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// For tests that choose their own formats. TEST_F sets no parameter, so GetParam() must not be
// called in them.
class MfStreamingTest : public MfEncodeTest {};

TEST_F(MfStreamingTest, TheStageRepeatsOrDropsFramesForTheOutputRate)
{
    // YUY2 at 320 x 256 goes through the SDK stage, which makes the output rate's frames.
    const Format f = {"YUY2", Layout::YUY2, MEDIASUBTYPE_YUY2, 320, 256, {}};
    struct Case {
        LONGLONG inputFrame, outputFrame;
        int outputs;       // of 30 inputs
        int inputsPerTen;  // picture i shows input i x this / 10
    };
    // 30 inputs of 40 ms last 1.2 s, which is 60 pictures of 20 ms: pictures 6 and 7 both show
    // input 3. 30 inputs of 20 ms last 0.6 s, which is 15 pictures of 40 ms: picture 7 shows input
    // 14.
    for (const Case& c : {Case{FRAME, FRAME / 2, 60, 5}, Case{FRAME / 2, FRAME, 15, 20}}) {
        SCOPED_TRACE(testing::Message() << c.inputFrame << " to " << c.outputFrame);
        SetUp();
        ASSERT_EQ(StartEngine(*engine, InputType(f.subtype, {f.width, f.height}, c.inputFrame),
                              OutputType(MAKEFOURCC('H', '2', '6', '5'), f.width, f.height, c.outputFrame)),
                  S_OK);
        ASSERT_TRUE(engine->GetEncoder()->m_bUseVpp);
        // EncodeFrames would stamp the samples with FRAME; here the times must follow the case's
        // input rate.
        for (int i = 0; i < 30; ++i) {
            const Bytes bytes = Pack(MovingPicture(f.width, f.height, i), f.layout);
            IMFSample* sample = MakeSample(bytes, i * c.inputFrame, c.inputFrame);
            ASSERT_EQ(engine->EncodeSample(sample), S_OK);
            sample->Release();
        }
        ASSERT_EQ(engine->Drain(), S_OK);
        const std::vector<OutputSample> out = TakeOutput(*engine);
        EXPECT_EQ(std::ssize(out), c.outputs);
        const DecodedVideo video = DecodeWithFfmpeg(Stream(out, nullptr, c.outputFrame));
        EXPECT_EQ(video.messages, "");
        // Fatal, unlike the count of samples above, because the loop below indexes the pictures up
        // to this count.
        ASSERT_EQ(std::ssize(video.pictures), c.outputs);
        for (int i = 0; i < c.outputs; ++i) {
            EXPECT_TRUE(
                LooksLike(video.pictures[i], MovingPicture(f.width, f.height, i * c.inputsPerTen / 10)))
                << "picture " << i;
        }
        EXPECT_TRUE(engine->errors.empty());
        // The statistics follow the encoder's rate, not the input's.
        VideoEncoderStatistics stats{};
        ASSERT_EQ(engine->GetStatistics(&stats), S_OK);
        const double outputFps = 10000000.0 / static_cast<double>(c.outputFrame);
        // In hundredths of a frame per second: a 200,000-unit frame is 50 frames/s and gives 5000.
        EXPECT_EQ(stats.FrameRateX100, static_cast<uint32_t>(outputFps * 100));
        double bits = 0;
        for (const OutputSample& s : out) {
            bits += 8.0 * static_cast<double>(s.bytes.size());
        }
        // The expected rate is the mean picture size times the output rate, within 2 %. If 60
        // pictures took 600,000 bits, that would be 10,000 bits each and 500,000 bit/s at 50
        // frames/s, give or take 10,000.
        EXPECT_NEAR(stats.RealBitrate, bits / c.outputs * outputFps, bits / c.outputs * outputFps / 50);
        engine->StopEncoder();
    }
}

TEST_F(MfStreamingTest, APresetStartsWithTheRecordsOwnValues)
{
    const Format f = FORMATS[0];
    const CMediaType input = TypeOf(f);
    const CMediaType output = OutputType(MAKEFOURCC('H', '2', '6', '5'), f.width, f.height);
    for (const uint32_t preset :
         {PRESET_NORMAL, PRESET_BEST_QUALITY, PRESET_HIGH_SPEED, PRESET_LOW_LATENCY}) {
        SCOPED_TRACE(preset);
        SetUp();
        // The steps of StartEngine written out, because SetParams has to come between applying the
        // settings and the start of streaming.
        ASSERT_EQ(engine->SetInputMediaType(&input), S_OK);
        engine->InputPin()->SetMediaType(&input);
        engine->OutputPin()->SetMediaType(&output);
        const H265EncoderSettings settings = DefaultSettings();  // constant QP, one B picture
        ASSERT_EQ(engine->ApplyEncoderSettings(&settings), S_OK);
        // Only the preset changes in the stored record, so the values checked at the end show
        // whether the record's own survived it.
        VideoEncoderParams p = engine->StoredParams();
        p.Preset = preset;
        if (preset == PRESET_LOW_LATENCY) {
            // It asks for a variable bit rate, which a constant-QP record cannot give.
            EXPECT_EQ(engine->SetParams(&p), E_FAIL);
            continue;
        }
        ASSERT_EQ(engine->SetParams(&p), S_OK);
        USHORT min = 0, suggested = 0;
        ASSERT_EQ(engine->QuerySurfaceCount(input.GetSampleSize(), &min, &suggested), S_OK);
        ASSERT_EQ(engine->StartStreaming(), S_OK);
        ASSERT_EQ(EncodeFrames(f, 0, 8), S_OK);
        ASSERT_EQ(engine->Drain(), S_OK);
        EXPECT_TRUE(DecodesToMovingPictures(Stream(TakeOutput(*engine)), f.width, f.height, 8));
        VideoEncoderParams running{};
        ASSERT_EQ(engine->GetParams(&running), S_OK);
        EXPECT_EQ(running.Preset, preset);
        EXPECT_EQ(running.RateControlMethod, static_cast<uint32_t>(MFX_RATECONTROL_CQP));
        // A distance of 2 between reference pictures leaves room for one B picture, as the
        // settings ask.
        EXPECT_EQ(running.GopRefDist, 2u);
        engine->StopEncoder();
    }
}

TEST_F(MfStreamingTest, FlushStopAndRestartGiveWholeStreams)
{
    const Format f = FORMATS[1];
    ASSERT_EQ(StartEngine(*engine, TypeOf(f), OutputType(MAKEFOURCC('H', '2', '6', '5'), f.width, f.height)),
              S_OK);
    // Pictures 20 to 24 differ from those encoded after the flush, so that one left over would
    // show up in the content, the count or the times.
    ASSERT_EQ(EncodeFrames(f, 20, 5), S_OK);
    ASSERT_EQ(engine->Flush(), S_OK);
    ASSERT_EQ(engine->EndFlush(), S_OK);
    EXPECT_EQ(engine->GetOutputCount(), 0u);
    ASSERT_EQ(EncodeFrames(f, 0, 6), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    EXPECT_TRUE(DecodesToMovingPictures(Stream(TakeOutput(*engine)), f.width, f.height, 6));

    ASSERT_EQ(engine->StopEncoder(), S_OK);
    // Neither types nor settings are given again: the engine has to restart from those it kept.
    ASSERT_EQ(engine->StartStreaming(), S_OK);
    ASSERT_EQ(EncodeFrames(f, 0, 4), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    EXPECT_TRUE(DecodesToMovingPictures(Stream(TakeOutput(*engine)), f.width, f.height, 4));
    VideoEncoderStatistics stats{};
    ASSERT_EQ(engine->GetStatistics(&stats), S_OK);
    // Only the four pictures since the restart count, not those of the run before it.
    EXPECT_EQ(stats.FramesEncoded, 4u);
    EXPECT_EQ(stats.FramesSubmitted, 4u);
    EXPECT_GT(stats.RealBitrate, 0u);
}

TEST_F(MfStreamingTest, LengthPrefixedSamplesHoldOneAccessUnitEach)
{
    const Format f = FORMATS[0];
    ASSERT_EQ(StartEngine(*engine, TypeOf(f), OutputType(MAKEFOURCC('h', 'v', 'c', '1'), f.width, f.height)),
              S_OK);
    ASSERT_EQ(EncodeFrames(f, 0, 4), S_OK);
    ASSERT_EQ(engine->Drain(), S_OK);
    const std::vector<OutputSample> out = TakeOutput(*engine);
    ASSERT_EQ(out.size(), 4u);
    // Each NAL unit carries a 4-byte big-endian length; turned back into start codes, ffmpeg decodes them.
    Bytes stream;
    for (const OutputSample& s : out) {
        for (size_t at = 0; at + 4 <= s.bytes.size();) {
            // Widened before the shift, since a byte of 0x80 or more shifted by 24 would overflow
            // an int.
            const size_t length = (size_t{s.bytes[at]} << 24) | (size_t{s.bytes[at + 1]} << 16) |
                                  (size_t{s.bytes[at + 2]} << 8) | s.bytes[at + 3];
            // Checked before the copy, so that a wrong length ends the test instead of reading
            // past the sample. With a length of 5 at offset 0, the unit ends at 9, where the next
            // length begins.
            ASSERT_LE(at + 4 + length, s.bytes.size());
            stream.insert(stream.end(), {0, 0, 0, 1});
            stream.insert(stream.end(), s.bytes.begin() + at + 4, s.bytes.begin() + at + 4 + length);
            at += 4 + length;
        }
    }
    // Only the samples' bytes reach the decoder, so the parameter sets must be among them and not
    // just in the media type.
    EXPECT_TRUE(DecodesToMovingPictures(stream, f.width, f.height, 4));
}
