// The transform as a host written from the platform's processing model meets it: the end of streaming
// keeps what the encoder held, a host that sets the output type first is told so and can then build its own,
// a test-only type is judged as its commit is, output types of another picture are refused, and codec
// properties take values, never the bits of a VARIANT.
#include <codecapi.h>
#include <mferror.h>

#include <cstdint>

#include "tests/system/encoder_host.h"

namespace {

// Checks a fixed table of expectations against raw IMFTransform and ICodecAPI calls: each HRESULT,
// and where it matters the status flags, buffer size or value read back. Two tests build a fresh
// encoder for each row, since a committed type would change the next row's answers; the others
// work on the fixture's one transform, where earlier rows leave their state behind. The usual path
// is input type, output type, pictures in, samples out, and the tests leave that path at chosen
// points. Encoded samples are joined into an Annex B stream and handed to a decoder check.
const InputFormat QVGA{"NV12_320x240", Layout::NV12, 320, 240};

// {31637668-0000-0010-8000-00AA00389B71}
constexpr GUID FOURCC_SUBTYPE_HVC1 = {
    0x31637668, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// CODECAPI_AVEncCommonMeanBitRate and CODECAPI_AVEncCommonQuality, by number.
constexpr GUID API_MEAN_BIT_RATE = {
    0xF7222374, 0x2144, 0x4815, {0xB5, 0x50, 0xA3, 0x7F, 0x8E, 0x12, 0xEE, 0x52}};
constexpr GUID API_QUALITY = {0xFCBF57A3, 0x7EA5, 0x4B0C, {0x96, 0x44, 0x69, 0xB4, 0x0C, 0x39, 0xC3, 0x91}};
// IID_ICodecAPI, which the toolchain's libraries leave out.
constexpr IID IID_CODEC_API = {0x901db4c7, 0x31ce, 0x41a2, {0x85, 0xdc, 0x8f, 0xa0, 0xbf, 0x41, 0xb8, 0xda}};

// An output type as a host builds it, without asking the transform: a size of 0 leaves the size out.
ComPtr<IMFMediaType> HostOutputType(const GUID& subtype, UINT32 width, UINT32 height)
{
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    // Only the width is tested. With 0 the attribute is absent, not present as 0 x 0, and the
    // height is ignored.
    if (width != 0) {
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    }
    // Frame rate and bit rate are the same for every caller, so differing answers come from the
    // subtype, the size or the transform's state.
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 25, 1);
    type->SetUINT32(MF_MT_AVG_BITRATE, 1000000);
    return type;
}

// Asks for one sample in a 1 MiB buffer of the caller's and hands back only the HRESULT. The
// sample dies on return, so a caller can count outputs but not look into them. 1 << 20 is
// 1,048,576 bytes, well above the 230,400 that the transform reports for a 320 x 240 picture.
HRESULT PullOne(IMFTransform* transform)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(&sample);
    MFCreateMemoryBuffer(1 << 20, &buffer);
    sample->AddBuffer(buffer.Get());
    MFT_OUTPUT_DATA_BUFFER data{};
    data.pSample = sample.Get();
    DWORD status = 0;
    return transform->ProcessOutput(0, 1, &data, &status);
}

class HostContractTest : public DefaultEncoderTest {};

// Output that arrives during the pushes and output pulled after the drain go into one list, so a
// frame lost at any stage shows as a count below 20.
TEST_F(HostContractTest, EndOfStreamingKeepsTheFramesThatTheEncoderHeld)
{
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), QVGA, 0);
    ASSERT_TRUE(output);
    constexpr int COUNT = 20;
    std::vector<EncodedSample> samples;
    for (int i = 0; i < COUNT; ++i) {
        ASSERT_EQ(PushPicture(transform.Get(), QVGA, i, &samples), S_OK);
    }
    // The encoder looks ahead, so frames are still inside it when the host ends streaming first.
    ASSERT_LT(samples.size(), static_cast<size_t>(COUNT));
    // END_STREAMING deliberately precedes END_OF_STREAM and the drain. If the first message threw
    // away the look-ahead, the drain would find nothing left and the frames still held would be
    // missing.
    for (MFT_MESSAGE_TYPE m :
         {MFT_MESSAGE_NOTIFY_END_STREAMING, MFT_MESSAGE_NOTIFY_END_OF_STREAM, MFT_MESSAGE_COMMAND_DRAIN}) {
        EXPECT_EQ(transform->ProcessMessage(m, 0), S_OK) << m;
    }
    for (EncodedSample& e : PullAll(transform.Get())) {
        samples.push_back(std::move(e));
    }
    EXPECT_EQ(samples.size(), static_cast<size_t>(COUNT));
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), samples), QVGA.width, QVGA.height, COUNT));

    // A stream that was never started ends at no cost, and the next input starts one again.
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_STREAMING, 0), S_OK);
    // The test sets no type again here: those negotiated at the top have to survive the drain and
    // both END_STREAMING messages.
    const std::vector<EncodedSample> again = EncodeMovingPictures(transform.Get(), QVGA, 3);
    EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), again), QVGA.width, QVGA.height, 3));
}

// Takes each fresh encoder through three states: no type, input type only, both types. Data calls
// must be refused in the first two and work in the third. The same output type object is refused
// at first and accepted later, so only the missing input type can explain the refusal.
TEST_F(HostContractTest, OutputTypeSetFirstIsRefusedThenAHostBuiltOneIsCommitted)
{
    struct Case {
        const char* name;
        GUID subtype;
        UINT32 width, height;  // 0: the host leaves the size out
    };
    const Case cases[] = {{"h265", FOURCC_SUBTYPE_H265, 320, 240},
                          {"hvc1", FOURCC_SUBTYPE_HVC1, 320, 240},
                          {"h265 without a size", FOURCC_SUBTYPE_H265, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMFTransform> encoder;
        ASSERT_EQ(CreateEncoder(&encoder), S_OK);
        ComPtr<IMFMediaType> output = HostOutputType(c.subtype, c.width, c.height);
        // Built up front so that ProcessInput gets a real picture in both refused states; the
        // error is then about the types, not about a bad sample.
        ComPtr<IMFSample> frame = MakeSample(Pack(MovingPicture(320, 240, 0), Layout::NV12), 0);
        DWORD flags = 0;
        EXPECT_EQ(encoder->SetOutputType(0, output.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
        // The test-only flag does not soften the answer: without an input type there is nothing to
        // judge the output type against.
        EXPECT_EQ(encoder->SetOutputType(0, output.Get(), MFT_SET_TYPE_TEST_ONLY),
                  MF_E_TRANSFORM_TYPE_NOT_SET);
        EXPECT_EQ(encoder->GetInputStatus(0, &flags), MF_E_TRANSFORM_TYPE_NOT_SET);
        EXPECT_EQ(encoder->ProcessInput(0, frame.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);
        EXPECT_EQ(PullOne(encoder.Get()), MF_E_TRANSFORM_TYPE_NOT_SET);

        ASSERT_EQ(encoder->SetInputType(0, MakeInputType(QVGA).Get(), 0), S_OK);
        // One type is not both.
        EXPECT_EQ(encoder->GetInputStatus(0, &flags), MF_E_TRANSFORM_TYPE_NOT_SET);
        EXPECT_EQ(encoder->ProcessInput(0, frame.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);

        // No offer asked for: the host's own type is committed, and success means that it was.
        ASSERT_EQ(encoder->SetOutputType(0, output.Get(), 0), S_OK);
        ComPtr<IMFMediaType> current;
        ASSERT_EQ(encoder->GetOutputCurrentType(0, &current), S_OK);
        MFT_OUTPUT_STREAM_INFO info{};
        ASSERT_EQ(encoder->GetOutputStreamInfo(0, &info), S_OK);
        // 320 x 240 x 3 = 230,400 bytes. The row without a size must report the same, so the
        // picture size there has to come from the input type.
        EXPECT_EQ(info.cbSize, 320u * 240u * 3u);
        ASSERT_EQ(encoder->GetInputStatus(0, &flags), S_OK);
        EXPECT_EQ(flags, static_cast<DWORD>(MFT_INPUT_STATUS_ACCEPT_DATA));
        const std::vector<EncodedSample> samples = EncodeMovingPictures(encoder.Get(), QVGA, 5);
        EXPECT_EQ(samples.size(), 5u);
        EXPECT_TRUE(DecodesToMovingPictures(ToAnnexB(output.Get(), samples), 320, 240, 5));
    }
}

// Separates two conditions that both stop output: an empty queue and a missing output type.
// Samples already queued must come out although the type is gone.
TEST_F(HostContractTest, SamplesQueuedBeforeTheOutputTypeIsClearedAreStillDelivered)
{
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), QVGA, 0);
    ASSERT_TRUE(output);
    std::vector<EncodedSample> samples;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(PushPicture(transform.Get(), QVGA, i, &samples), S_OK);
    }
    // No drain command follows, so this message alone has to make the encoder finish the pictures
    // it still holds.
    ASSERT_EQ(transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0), S_OK);
    ASSERT_EQ(transform->SetOutputType(0, nullptr, 0), S_OK);
    // A new type is refused while output is queued, so the queue must still empty.
    HRESULT hr;
    // Each success adds an empty placeholder, as only the number counts: samples collected during
    // the pushes plus those pulled here must make 4. The loop ends at the first other result,
    // which must name the missing type rather than ask for more input.
    while ((hr = PullOne(transform.Get())) == S_OK) {
        samples.emplace_back();
    }
    EXPECT_EQ(hr, MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(samples.size(), 4u);
    // The type refused while samples were waiting is taken once the queue is empty.
    ASSERT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
}

TEST_F(HostContractTest, TestOnlyInputTypeIsJudgedAsItsCommitIs)
{
    struct Case {
        const char* name;
        InputFormat format;
        UINT32 rateNumerator, rateDenominator;
        HRESULT expected;
    };
    // The rate is a fraction, so 1000000/1 is far too fast and 1/1000000 far too slow. The last
    // two rows share one size and differ only in layout, which ties the refusal to the pixel limit
    // for layouts other than NV12.
    const Case cases[] = {
        {"25 frames/s", QVGA, 25, 1, S_OK},
        {"1,000,000 frames/s", QVGA, 1000000, 1, MF_E_INVALIDMEDIATYPE},
        {"a frame in 1,000,000 s", QVGA, 1, 1000000, MF_E_INVALIDMEDIATYPE},
        // 4,096,000 pixels: beyond the 4,000,000 taken in another format than NV12.
        {"YUY2 of 2560 x 1600", {"YUY2_2560x1600", Layout::YUY2, 2560, 1600}, 25, 1, MF_E_INVALIDMEDIATYPE},
        {"NV12 of 2560 x 1600", {"NV12_2560x1600", Layout::NV12, 2560, 1600}, 25, 1, S_OK},
    };
    for (const Case& c : cases) {
        ComPtr<IMFMediaType> type = MakeInputType(c.format);
        MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, c.rateNumerator, c.rateDenominator);
        // The test-only call comes first, so its answer cannot lean on this row's commit. Both
        // must give the same HRESULT.
        EXPECT_EQ(transform->SetInputType(0, type.Get(), MFT_SET_TYPE_TEST_ONLY), c.expected) << c.name;
        EXPECT_EQ(transform->SetInputType(0, type.Get(), 0), c.expected) << c.name;
    }
}

TEST_F(HostContractTest, OutputTypeOfAnotherPictureIsRefused)
{
    struct Case {
        InputFormat input;
        UINT32 width, height;
        HRESULT expected;
    };
    // 321 x 241 RGB32 is offered at its even size, 320 x 240.
    const InputFormat odd{"RGB32_321x241", Layout::RGB32, 321, 241};
    // 320 x 480 matches in width only, so both dimensions have to be compared. 65536 x 65536 is
    // 2^32 pixels, a product that wraps to 0 in 32 bits and could slip past a check on area alone.
    const Case cases[] = {
        {QVGA, 16, 16, MF_E_INVALIDMEDIATYPE},
        {QVGA, 1920, 1080, MF_E_INVALIDMEDIATYPE},
        {QVGA, 65536, 65536, MF_E_INVALIDMEDIATYPE},
        {QVGA, 320, 480, MF_E_INVALIDMEDIATYPE},
        {QVGA, 320, 240, S_OK},
        {odd, 321, 241, MF_E_INVALIDMEDIATYPE},
        {odd, 320, 240, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input.name << " to " << c.width << " x " << c.height);
        // A new encoder for each row: a type accepted in an earlier row would make
        // GetOutputCurrentType succeed after a refusal.
        ComPtr<IMFTransform> encoder;
        ASSERT_EQ(CreateEncoder(&encoder), S_OK);
        ASSERT_EQ(encoder->SetInputType(0, MakeInputType(c.input).Get(), 0), S_OK);
        ComPtr<IMFMediaType> output = HostOutputType(FOURCC_SUBTYPE_H265, c.width, c.height);
        EXPECT_EQ(encoder->SetOutputType(0, output.Get(), MFT_SET_TYPE_TEST_ONLY), c.expected);
        EXPECT_EQ(encoder->SetOutputType(0, output.Get(), 0), c.expected);
        ComPtr<IMFMediaType> current;
        EXPECT_EQ(encoder->GetOutputCurrentType(0, &current),
                  c.expected == S_OK ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET);
        MFT_OUTPUT_STREAM_INFO info{};
        ASSERT_EQ(encoder->GetOutputStreamInfo(0, &info), S_OK);
        // The info call succeeds either way, but the size stays 0 until an output type is
        // committed. Both accepted rows give 320 x 240 x 3 = 230,400, also for the 321 x 241
        // input.
        EXPECT_EQ(info.cbSize, c.expected == S_OK ? c.width * c.height * 3 : 0u);
    }
}

TEST_F(HostContractTest, BottomUpYuvInputIsRefusedAndBottomUpRgbTaken)
{
    struct Case {
        InputFormat format;
        int strideSign;
        HRESULT expected;
    };
    const Case cases[] = {
        {QVGA, -1, MF_E_INVALIDMEDIATYPE},
        {{"YUY2_320x240", Layout::YUY2, 320, 240}, -1, MF_E_INVALIDMEDIATYPE},
        {{"I420_320x240", Layout::I420, 320, 240}, -1, MF_E_INVALIDMEDIATYPE},
        {{"YUY2_320x240", Layout::YUY2, 320, 240}, 1, S_OK},
        {{"RGB32_320x240", Layout::RGB32, 320, 240}, -1, S_OK},
    };
    for (const Case& c : cases) {
        ComPtr<IMFMediaType> type = MakeInputType(c.format);
        // Bytes in a row of the first plane, negative for bottom-up: -320 for NV12 and I420, -640
        // for YUY2, -1280 for RGB32.
        const LONG stride = c.strideSign * c.format.width *
                            (c.format.layout == Layout::YUY2    ? 2
                             : c.format.layout == Layout::RGB32 ? 4
                                                                : 1);
        // The attribute is unsigned, so a negative stride travels as its two's complement: -640 is
        // stored as 0xFFFFFD80.
        type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
        EXPECT_EQ(transform->SetInputType(0, type.Get(), MFT_SET_TYPE_TEST_ONLY), c.expected)
            << c.format.name << " " << stride;
        EXPECT_EQ(transform->SetInputType(0, type.Get(), 0), c.expected) << c.format.name << " " << stride;
    }
}

TEST_F(HostContractTest, CodecPropertiesTakeIntegerValuesWithinRangeOnly)
{
    ComPtr<ICodecAPI> codec;
    ASSERT_EQ(transform->QueryInterface(IID_CODEC_API, reinterpret_cast<void**>(codec.GetAddressOf())), S_OK);
    struct Case {
        const char* name;
        VARTYPE vt;
        ULONGLONG bits;  // for the integer types
        HRESULT expected;
        ULONG rate;  // the bit rate afterwards
    };
    // The rows build on each other. The four accepted ones change the rate, the last to 60000, and
    // each refusal after them must leave 60000 in place. The low 32 bits of (1 << 32) + 1000000
    // are 1000000, a plausible rate, so a plain cut to 32 bits would be noticed.
    const Case cases[] = {
        {"VT_UI4", VT_UI4, 2000000, S_OK, 2000000},
        {"VT_I4", VT_I4, 1500000, S_OK, 1500000},
        {"VT_UI8", VT_UI8, 3000000, S_OK, 3000000},
        {"VT_UI2", VT_UI2, 60000, S_OK, 60000},
        {"VT_UI8 beyond 32 bits", VT_UI8, (1ull << 32) + 1000000, E_INVALIDARG, 60000},
        {"VT_I8 negative", VT_I8, static_cast<ULONGLONG>(-1000000ll), E_INVALIDARG, 60000},
        {"VT_I4 negative", VT_I4, static_cast<ULONG>(-1), E_INVALIDARG, 60000},
        {"VT_UI4 below the range", VT_UI4, 400, E_INVALIDARG, 60000},
        {"VT_BSTR", VT_BSTR, 0, E_INVALIDARG, 60000},
        {"VT_R8", VT_R8, 0, E_INVALIDARG, 60000},
        {"VT_EMPTY", VT_EMPTY, 0, E_INVALIDARG, 60000},
    };
    for (const Case& c : cases) {
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        // The string and the double both spell 1000000, a sensible rate, so they can be refused
        // only for their type.
        if (c.vt == VT_BSTR) {
            v.bstrVal = SysAllocString(L"1000000");
        } else if (c.vt == VT_R8) {
            v.dblVal = 1000000.0;
        } else if (c.vt == VT_UI8 || c.vt == VT_I8) {
            v.ullVal = c.bits;
        } else if (c.vt == VT_UI2) {
            v.uiVal = static_cast<USHORT>(c.bits);
        } else {
            // Serves VT_UI4, VT_I4 and VT_EMPTY. The union's members share storage, so 0xFFFFFFFF
            // written here reads as -1 through lVal.
            v.ulVal = static_cast<ULONG>(c.bits);
        }
        EXPECT_EQ(codec->SetValue(&API_MEAN_BIT_RATE, &v), c.expected) << c.name;
        // The caller still owns the VARIANT after SetValue; this frees the string of the VT_BSTR
        // row.
        VariantClear(&v);
        VARIANT read;
        ASSERT_EQ(codec->GetValue(&API_MEAN_BIT_RATE, &read), S_OK);
        EXPECT_EQ(read.ulVal, c.rate) << c.name;
    }
    // The same rule for the quality: a 16-bit value is a value, a string is not.
    VARIANT quality;
    VariantInit(&quality);
    quality.vt = VT_I2;
    quality.iVal = 30;
    EXPECT_EQ(codec->SetValue(&API_QUALITY, &quality), S_OK);
    // A VT_I2 value owns no memory, so the VARIANT can take a new type without being cleared. The
    // 30 read at the end shows that the refused string changed nothing.
    quality.vt = VT_BSTR;
    quality.bstrVal = SysAllocString(L"20");
    EXPECT_EQ(codec->SetValue(&API_QUALITY, &quality), E_INVALIDARG);
    VariantClear(&quality);
    VARIANT read;
    ASSERT_EQ(codec->GetValue(&API_QUALITY, &read), S_OK);
    EXPECT_EQ(read.ulVal, 30u);
}

}  // namespace
