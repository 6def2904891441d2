// Streaming as hosts drive it: the drain command, type changes while streaming, refused types, and
// parameter sets that changed after the output type was offered.
#include <mferror.h>

#include <algorithm>

#include "tests/system/encoder_host.h"

namespace {

const InputFormat VGA{"NV12_640x480", Layout::NV12, 640, 480};

class StreamingTest : public DefaultEncoderTest {};

// Covers a drain in mid-session: the command must bring out every picture held back for
// reordering, and the transform must then take new input under the types already set.
TEST_F(StreamingTest, DrainCommandDeliversEveryFrameAndInputAfterItStartsAgain)
{
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), VGA, 0);
    ASSERT_TRUE(output);
    const std::vector<EncodedSample> first =
        EncodeMovingPictures(transform.Get(), VGA, 7, MFT_MESSAGE_COMMAND_DRAIN);
    EXPECT_EQ(first.size(), 7u);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), first), VGA.width, VGA.height, 7));

    // A second drain finds nothing to do.
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, 0), S_OK);
    EXPECT_TRUE(PullAll(transform.Get()).empty());

    const std::vector<EncodedSample> second = EncodeMovingPictures(transform.Get(), VGA, 5);
    ASSERT_EQ(second.size(), 5u);
    // The second run is decoded by itself, so it has to open with a picture that needs nothing
    // from before the drain.
    EXPECT_TRUE(second[0].cleanPoint);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), second), VGA.width, VGA.height, 5));
}

TEST_F(StreamingTest, StatisticsCountTheFramesOfTheStream)
{
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), VGA, 0);
    ASSERT_TRUE(output);
    ComPtr<IConfigureVideoEncoderFace> configure;
    ASSERT_EQ(transform->QueryInterface(IID_IConfigureVideoEncoderFace,
                                        reinterpret_cast<void**>(configure.GetAddressOf())),
              S_OK);
    std::vector<EncodedSample> samples;
    // The stream is not drained before the statistics are read, so the count of 5 is of pictures
    // handed in, whether or not their samples have come out.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(PushPicture(transform.Get(), VGA, i, &samples), S_OK);
    }
    uint32_t statistics[10] = {};
    ASSERT_EQ(configure->GetStatistics(statistics), S_OK);
    EXPECT_EQ(statistics[1], 640u);
    EXPECT_EQ(statistics[2], 480u);
    EXPECT_EQ(statistics[3], 2500u);  // frames per second x 100
    EXPECT_EQ(statistics[9], 5u);     // submitted
    uint32_t params[28] = {};
    ASSERT_EQ(configure->GetParams(params), S_OK);
    EXPECT_EQ(params[2], 23u);  // the default group: 12 anchors, one B picture each
    EXPECT_EQ(params[3], 2u);
}

TEST_F(StreamingTest, NewPictureSizeWhileStreamingDrainsFirstAndDropsTheOutputType)
{
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), VGA, 0);
    ASSERT_TRUE(output);
    // Three frames in, the end of the stream never announced.
    std::vector<EncodedSample> first;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(PushPicture(transform.Get(), VGA, i, &first), S_OK);
    }

    const InputFormat hd{"NV12_1280x720", Layout::NV12, 1280, 720};
    ComPtr<IMFMediaType> hdInput = MakeInputType(hd);
    HRESULT hr = transform->SetInputType(0, hdInput.Get(), 0);
    // A transform may refuse a new type while it still holds pictures. Both answers pass: an
    // immediate S_OK, or this refusal followed by success once the caller has pulled the rest. In
    // either case the three old frames must all have arrived.
    if (hr == MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING) {
        for (EncodedSample& e : PullAll(transform.Get())) {
            first.push_back(std::move(e));
        }
        hr = transform->SetInputType(0, hdInput.Get(), 0);
    }
    ASSERT_EQ(hr, S_OK);
    // The old samples are joined with the old output type, since the new type describes a stream
    // of another size.
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), first), VGA.width, VGA.height, 3));

    ComPtr<IMFMediaType> current;
    // The output type belonged to the old picture size, so it has to be gone; the host must ask
    // for the offered types again and set one before it can go on.
    EXPECT_EQ(transform->GetOutputCurrentType(0, &current), MF_E_TRANSFORM_TYPE_NOT_SET);
    ComPtr<IMFMediaType> hdOutput;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &hdOutput), S_OK);
    ASSERT_EQ(transform->SetOutputType(0, hdOutput.Get(), 0), S_OK);
    const std::vector<EncodedSample> second = EncodeMovingPictures(transform.Get(), hd, 3);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(hdOutput.Get(), second), hd.width, hd.height, 3));
}

// One row of the refusal table: the subtype and size to try, the code to expect, and a name that
// is printed when the check fails.
struct RefusedInput {
    const char* name;
    GUID subtype;
    UINT32 width;
    UINT32 height;
    HRESULT expected;
};

TEST_F(StreamingTest, RefusedAndTestOnlyInputTypesLeaveTheCommittedOneInForce)
{
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), VGA, 0);
    ASSERT_TRUE(output);
    // Planar formats halve the colour in both directions and need an even width and height, while
    // YUY2 halves it across only, so its odd height is accepted further down. The oversized rows
    // have even sides, so oddness cannot be what refuses them. The last row has its own code: 2560
    // x 1600 is 4096000 pixels, refused as YUY2 but accepted as NV12 below.
    const RefusedInput refused[] = {
        {"NV12 of odd width", MFVideoFormat_NV12, 641, 480, E_FAIL},
        {"IYUV of odd height", MFVideoFormat_IYUV, 640, 481, E_FAIL},
        {"I420 of odd width", MFVideoFormat_I420, 641, 480, E_FAIL},
        {"YUY2 of odd width", MFVideoFormat_YUY2, 1281, 720, E_FAIL},
        {"too wide", MFVideoFormat_NV12, 8194, 480, E_FAIL},
        {"too high", MFVideoFormat_RGB32, 640, 4098, E_FAIL},
        {"no lines", MFVideoFormat_RGB32, 640, 0, E_FAIL},
        {"one pixel", MFVideoFormat_RGB32, 1, 1, E_FAIL},
        {"YUY2 above four million pixels", MFVideoFormat_YUY2, 2560, 1600, MF_E_INVALIDMEDIATYPE},
    };
    for (const RefusedInput& r : refused) {
        ComPtr<IMFMediaType> type;
        MFCreateMediaType(&type);
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, r.subtype);
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, r.width, r.height);
        // Every row gets the same valid frame rate, which leaves the subtype and the size as the
        // only grounds for refusal.
        MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 25, 1);
        EXPECT_EQ(transform->SetInputType(0, type.Get(), 0), r.expected) << r.name;
    }
    // A picture that reaches outside its bitmap.
    ComPtr<IMFMediaType> outside = MakeInputType(VGA);
    MFVideoArea area{};
    // Starting at 8, an area 640 wide ends at 648, past the right edge of the 640-wide bitmap.
    area.OffsetX.value = 8;
    area.Area = {640, 480};
    outside->SetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<const UINT8*>(&area), sizeof(area));
    EXPECT_EQ(transform->SetInputType(0, outside.Get(), 0), E_FAIL);
    // Accepted shapes, tested only.
    const InputFormat tested[] = {{"YUY2_1280x721", Layout::YUY2, 1280, 721},
                                  {"RGB32_641x481", Layout::RGB32, 641, 481},
                                  {"NV12_2560x1600", Layout::NV12, 2560, 1600}};
    for (const InputFormat& f : tested) {
        EXPECT_EQ(transform->SetInputType(0, MakeInputType(f).Get(), MFT_SET_TYPE_TEST_ONLY), S_OK) << f.name;
    }
    // No type is negotiated again before this encode, so it succeeds only if the VGA types
    // outlived both the refusals and the test-only calls.
    const std::vector<EncodedSample> samples = EncodeMovingPictures(transform.Get(), VGA, 3);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), samples), VGA.width, VGA.height, 3));
}

TEST_F(StreamingTest, OfferedTypesHaveTheEvenPictureAndNoInputBitRate)
{
    const InputFormat odd{"RGB32_641x481", Layout::RGB32, 641, 481};
    ComPtr<IMFMediaType> input = MakeInputType(odd);
    // This is the rate of the uncompressed pictures, 246656800 bits per second; copied to an
    // output type it would be a false promise about the compressed stream.
    input->SetUINT32(MF_MT_AVG_BITRATE, 641 * 481 * 32 * 25);
    ASSERT_EQ(transform->SetInputType(0, input.Get(), 0), S_OK);
    for (DWORD i = 0; i < 3; ++i) {
        ComPtr<IMFMediaType> output;
        ASSERT_EQ(transform->GetOutputAvailableType(0, i, &output), S_OK);
        UINT32 width = 0, height = 0;
        ASSERT_EQ(MFGetAttributeSize(output.Get(), MF_MT_FRAME_SIZE, &width, &height), S_OK);
        // The odd 641 x 481 is rounded down to even sides, 640 x 480, and not up, which would need
        // pixels the input does not have.
        EXPECT_EQ(width, 640u);
        EXPECT_EQ(height, 480u);
        // The call is meant to fail, so width serves only as a place for the value.
        EXPECT_FALSE(SUCCEEDED(output->GetUINT32(MF_MT_AVG_BITRATE, &width))) << "index " << i;
    }
    ComPtr<IMFMediaType> none;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 3, &none), MF_E_NO_MORE_TYPES);
}

TEST_F(StreamingTest, BareOutputTypeWithoutRateOrSizeTakesTheInputs)
{
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(VGA).Get(), 0), S_OK);
    ComPtr<IMFMediaType> offered;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &offered), S_OK);
    ComPtr<IMFMediaType> bare;
    MFCreateMediaType(&bare);
    bare->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    bare->SetGUID(MF_MT_SUBTYPE, FOURCC_SUBTYPE_H265);
    // A denominator of zero makes 30/0 no usable rate, and no frame size is set at all, so both
    // must come from the input type.
    MFSetAttributeRatio(bare.Get(), MF_MT_FRAME_RATE, 30, 0);
    ASSERT_EQ(transform->SetOutputType(0, bare.Get(), 0), S_OK);
    MFT_OUTPUT_STREAM_INFO info{};
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &info), S_OK);
    // The size comes from the input: 640 x 480 x 3 = 921600 bytes.
    EXPECT_EQ(info.cbSize, 640u * 480u * 3u);
    VARIANT rate;
    ASSERT_EQ(GetProperty(transform.Get(), L"FrameRate", &rate), S_OK);
    // The FrameRate property stays at -1: the unusable 30/0 must not have been taken over as a
    // setting.
    EXPECT_EQ(rate.fltVal, -1.0f);
    const std::vector<EncodedSample> samples = EncodeMovingPictures(transform.Get(), VGA, 3);
    // The bare type was given no parameter sets, so the offered type is used to build the
    // decodable stream.
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(offered.Get(), samples), VGA.width, VGA.height, 3));
}

TEST_F(StreamingTest, SettingsChangedAfterTheOfferKeepTheirParameterSetsInTheSamples)
{
    // Index 2 is the last of the three offered types. Its samples hold units with a length in
    // front instead of start codes, which is why the loop below rewrites them.
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), VGA, 2);
    ASSERT_TRUE(output);
    // Without B pictures the sequence needs no reordering, so its SPS differs from the offered one.
    ASSERT_EQ(PutProperty(transform.Get(), L"PFrameInterval", Long(0)), S_OK);

    const std::vector<EncodedSample> samples = EncodeMovingPictures(transform.Get(), VGA, 4);
    ASSERT_FALSE(samples.empty());
    // The type's sets are stale now, so the stream carries its own.
    Bytes first;
    // Each unit is preceded by its length in four bytes, highest first. With 00 00 00 05 at p = 0,
    // the bytes 4 to 8 are copied behind a start code and p moves on to 9. The condition p + 4 <=
    // size keeps the length read inside the sample, and std::min does the same for a unit whose
    // length runs past the end.
    for (size_t p = 0; p + 4 <= samples[0].bytes.size();) {
        const size_t n = static_cast<size_t>(samples[0].bytes[p]) << 24 | samples[0].bytes[p + 1] << 16 |
                         samples[0].bytes[p + 2] << 8 | samples[0].bytes[p + 3];
        first.insert(first.end(), {0, 0, 1});
        first.insert(
            first.end(), samples[0].bytes.begin() + static_cast<long>(p + 4),
            samples[0].bytes.begin() + static_cast<long>(std::min(p + 4 + n, samples[0].bytes.size())));
        p += 4 + n;
    }
    const std::vector<int> types = NalTypes(first);
    // In H.265, NAL unit type 34 is a picture parameter set; finding it in the first sample shows
    // that the stream brings its own sets.
    EXPECT_NE(std::find(types.begin(), types.end(), 34), types.end());
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), samples), VGA.width, VGA.height, 4));
}

}  // namespace
