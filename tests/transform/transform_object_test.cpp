// The transform object's own answers: stream information, messages, argument checks, the codec-property
// and compression interfaces and the output-type rules.
#include <windows.h>
#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>

#include "common/media/guids.h"
#include "h265/iencodermf/guids.h"
#include "h265/iencodermf/mft_encoder.h"
#include "h265/iencodermf/pages/settings_page.h"
#include "tests/transform/input_type.h"
#include "tests/transform/transform_fixture.h"

using Microsoft::WRL::ComPtr;

namespace {

// These identifiers are spelled out as values, so the tests hold the transform to fixed numbers
// whatever its own headers define.
constexpr GUID API_QUALITY = {0xFCBF57A3, 0x7EA5, 0x4B0C, {0x96, 0x44, 0x69, 0xB4, 0x0C, 0x39, 0xC3, 0x91}};
constexpr GUID API_QUALITY_VS_SPEED = {
    0x98332DF8, 0x03CD, 0x476B, {0x89, 0xFA, 0x3F, 0x9E, 0x44, 0x2D, 0xEC, 0x9F}};
constexpr GUID API_MEAN_BIT_RATE = {
    0xF7222374, 0x2144, 0x4815, {0xB5, 0x50, 0xA3, 0x7F, 0x8E, 0x12, 0xEE, 0x52}};
constexpr GUID API_MIN_BIT_RATE = {
    0x101405B2, 0x2083, 0x4034, {0xA8, 0x06, 0xEF, 0xBE, 0xDD, 0xD7, 0xC9, 0xFF}};
constexpr GUID API_RATE_CONTROL_MODE = {
    0x1C0608E9, 0x370C, 0x4710, {0x8A, 0x58, 0xCB, 0x61, 0x81, 0xC4, 0x24, 0x23}};
constexpr GUID API_GOP_SIZE = {0x95F31B26, 0x95A4, 0x41AA, {0x93, 0x03, 0x24, 0x6A, 0x7F, 0xC6, 0xEE, 0xF1}};
// Shares its first field with SUBTYPE_HVC1 and differs in the rest, so code that compares only
// that field can't tell the two apart.
constexpr GUID SUBTYPE_HVC1_ISO = {
    0x31637668, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
constexpr GUID SUBTYPE_H265 = {0x35363268, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID SUBTYPE_HVC1 = {0x31637668, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Adds nothing to the fixture. Each test gets a new transform with default settings, so no test
// sees what another has set, and the numbers expected before a setter runs are those of the
// defaults.
class TransformObjectTest : public TransformFixture {};

TEST_F(TransformObjectTest, StreamInformationBeforeAndAfterTheTypes)
{
    // Both sizes are zero until types are set, so a host has to ask again afterwards. The input
    // type must come first, because the offered output type depends on it.
    MFT_INPUT_STREAM_INFO in{};
    MFT_OUTPUT_STREAM_INFO out{};
    EXPECT_EQ(transform->GetInputStreamInfo(0, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetInputStreamInfo(1, &in), MF_E_INVALIDSTREAMNUMBER);
    ASSERT_EQ(transform->GetInputStreamInfo(0, &in), S_OK);
    EXPECT_EQ(in.cbSize, 0u);
    // 3 is MFT_INPUT_STREAM_WHOLE_SAMPLES (1) plus MFT_INPUT_STREAM_SINGLE_SAMPLE_PER_BUFFER (2).
    // The 7 for the output adds MFT_OUTPUT_STREAM_FIXED_SAMPLE_SIZE (4) to the matching pair.
    EXPECT_EQ(in.dwFlags, 3u);
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &out), S_OK);
    EXPECT_EQ(out.cbSize, 0u);
    EXPECT_EQ(out.cbAlignment, 16u);
    EXPECT_EQ(out.dwFlags, 7u);

    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_NV12, 1920, 1080).Get(), 0), S_OK);
    ASSERT_EQ(transform->GetInputStreamInfo(0, &in), S_OK);
    // The 1080 rows count as 1088, and NV12 takes 12 bits a pixel, so a row is 2880 bytes: 1088 x
    // 2880 = 3133440. A buffer sized from the visible height would hold only 3110400.
    EXPECT_EQ(in.cbSize, 1088u * ((1920u * 12 + 7) / 8));
    ComPtr<IMFMediaType> offered;
    ASSERT_EQ(transform->GetOutputAvailableType(0, 0, &offered), S_OK);
    ASSERT_EQ(transform->SetOutputType(0, offered.Get(), 0), S_OK);
    ASSERT_EQ(transform->GetOutputStreamInfo(0, &out), S_OK);
    // Equals 1920 x 1080 x 3, with the height not padded as it is for the input.
    EXPECT_EQ(out.cbSize, 6220800u);

    DWORD a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(transform->GetStreamLimits(&a, &b, &c, nullptr), E_POINTER);
    EXPECT_EQ(transform->GetStreamLimits(&a, &b, &c, &d), S_OK);
    // One for each of the four limits gives 4. Only the sum is compared.
    EXPECT_EQ(a + b + c + d, 4u);
}

TEST_F(TransformObjectTest, MessagesAndProcessingArguments)
{
    // Refused even with a null manager, unlike the messages below, which succeed although no type
    // has been set.
    EXPECT_EQ(transform->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, 0), E_NOTIMPL);
    for (MFT_MESSAGE_TYPE m :
         {MFT_MESSAGE_COMMAND_FLUSH, MFT_MESSAGE_COMMAND_DRAIN, MFT_MESSAGE_NOTIFY_BEGIN_STREAMING,
          MFT_MESSAGE_NOTIFY_START_OF_STREAM, MFT_MESSAGE_NOTIFY_END_OF_STREAM,
          MFT_MESSAGE_NOTIFY_END_STREAMING, MFT_MESSAGE_COMMAND_MARKER}) {
        EXPECT_EQ(transform->ProcessMessage(m, 0), S_OK) << m;
    }
    ComPtr<IMFSample> sample;
    MFCreateSample(&sample);
    // No type is set yet, so these three results also show that the pointer, flags and stream
    // number are checked before the types. The sample has no buffer, and none of these calls gets
    // as far as needing one.
    EXPECT_EQ(transform->ProcessInput(0, nullptr, 0), E_POINTER);
    EXPECT_EQ(transform->ProcessInput(0, sample.Get(), 1), E_INVALIDARG);
    EXPECT_EQ(transform->ProcessInput(1, sample.Get(), 0), MF_E_INVALIDSTREAMNUMBER);
    // Without types, the host is told to set them, not to wait.
    EXPECT_EQ(transform->ProcessInput(0, sample.Get(), 0), MF_E_TRANSFORM_TYPE_NOT_SET);

    MFT_OUTPUT_DATA_BUFFER buffers[2] = {};
    buffers[0].pSample = sample.Get();
    buffers[1].pSample = sample.Get();
    // An arbitrary mark. The calls that fail below must leave it as it is, which the check for
    // 0x55 confirms.
    DWORD status = 0x55;
    // Exactly one output buffer is taken: two are refused as an argument error before the missing
    // types are noticed.
    EXPECT_EQ(transform->ProcessOutput(0, 2, buffers, &status), E_INVALIDARG);
    EXPECT_EQ(transform->ProcessOutput(0, 1, buffers, nullptr), E_POINTER);
    EXPECT_EQ(transform->ProcessOutput(0, 1, buffers, &status), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(status, 0x55u);
    DWORD flags = 0;
    EXPECT_EQ(transform->GetInputStatus(0, &flags), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(transform->GetOutputStatus(nullptr), E_POINTER);
}

TEST_F(TransformObjectTest, CodecPropertiesMapOntoTheSettings)
{
    ComPtr<ICodecAPI> api;
    ASSERT_EQ(transform->QueryInterface(IID_ICodecAPI, reinterpret_cast<void**>(api.GetAddressOf())), S_OK);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UI4;
    // One above the top of the quality range, which runs from 1 to 51.
    v.ulVal = 52;
    EXPECT_EQ(api->SetValue(&API_QUALITY, &v), E_INVALIDARG);
    v.ulVal = 1;
    EXPECT_EQ(api->SetValue(&API_QUALITY, &v), S_OK);
    // Both identifiers read the same setting: the 1 written through the quality property also
    // comes back as quality versus speed.
    for (const GUID* g : {&API_QUALITY, &API_QUALITY_VS_SPEED}) {
        VARIANT got;
        ASSERT_EQ(api->GetValue(g, &got), S_OK);
        EXPECT_EQ(got.vt, VT_UI4);
        EXPECT_EQ(got.ulVal, 1u);
    }
    v.ulVal = 2;
    EXPECT_EQ(api->SetValue(&API_RATE_CONTROL_MODE, &v), E_NOTIMPL);
    // Mode 1 is accepted but reads back as 0, so a host can't learn from GetValue which of the two
    // it asked for. Mode 2 is refused outright.
    v.ulVal = 1;
    EXPECT_EQ(api->SetValue(&API_RATE_CONTROL_MODE, &v), S_OK);
    VARIANT mode;
    ASSERT_EQ(api->GetValue(&API_RATE_CONTROL_MODE, &mode), S_OK);
    EXPECT_EQ(mode.ulVal, 0u);
    // Below 500, the lowest bit rate the settings interface accepts.
    v.ulVal = 400;
    EXPECT_EQ(api->SetValue(&API_MEAN_BIT_RATE, &v), E_INVALIDARG);
    VARIANT minimum;
    ASSERT_EQ(api->GetValue(&API_MIN_BIT_RATE, &minimum), S_OK);
    EXPECT_EQ(minimum.ulVal, 1u);
    // S_FALSE is a success code, so a caller using SUCCEEDED takes this for a normal set. Only the
    // exact value tells it from S_OK.
    EXPECT_EQ(api->SetValue(&API_MIN_BIT_RATE, &v), S_FALSE);
    EXPECT_EQ(api->IsSupported(&API_GOP_SIZE), S_FALSE);
    EXPECT_EQ(api->GetValue(&API_GOP_SIZE, &v), E_NOTIMPL);
    // GetValue was just handed v as its output, so the type is set again before v goes back into
    // SetValue.
    v.vt = VT_UI4;
    EXPECT_EQ(api->IsModifiable(&API_MIN_BIT_RATE), S_FALSE);
    VARIANT low, high, step;
    ASSERT_EQ(api->GetParameterRange(&API_QUALITY, &low, &high, &step), S_OK);
    // The range runs backwards, from 51 down to 1, so a host must not assume that the low end is
    // the smaller number.
    EXPECT_EQ(low.ulVal, 51u);
    EXPECT_EQ(high.ulVal, 1u);
    EXPECT_EQ(api->GetParameterRange(&API_MEAN_BIT_RATE, &low, &high, &step), E_INVALIDARG);
    ASSERT_EQ(api->GetParameterRange(&API_RATE_CONTROL_MODE, &low, &high, &step), S_OK);
    EXPECT_EQ(low.ulVal, 0u);
    // The range covers 0 to 3 in steps of 1, yet SetValue refuses 2. A host that walks the range
    // must expect E_NOTIMPL on the way.
    EXPECT_EQ(high.ulVal, 3u);
    EXPECT_EQ(step.ulVal, 1u);
    VARIANT* values = nullptr;
    ULONG count = 0;
    // This code tells the host that there is no list of values and that it should ask for the
    // range instead.
    EXPECT_EQ(api->GetParameterValues(&API_QUALITY_VS_SPEED, &values, &count), VFW_E_CODECAPI_LINEAR_RANGE);
    EXPECT_EQ(api->GetParameterValues(&API_MEAN_BIT_RATE, &values, &count), E_INVALIDARG);
    EXPECT_EQ(api->IsModifiable(&API_QUALITY_VS_SPEED), S_OK);
    // An unsupported property gets a failure here but S_FALSE from IsSupported, so the two answers
    // can't be tested alike.
    EXPECT_EQ(api->IsModifiable(&API_GOP_SIZE), E_NOTIMPL);
    EXPECT_EQ(api->GetDefaultValue(&API_QUALITY, &v), E_NOTIMPL);
    // Quality mode turns rate control off; CBR turns it on again.
    v.ulVal = 3;
    ASSERT_EQ(api->SetValue(&API_RATE_CONTROL_MODE, &v), S_OK);
    // Starts as the opposite of the expected value, so a getter that wrote nothing would fail the
    // check.
    VARIANT_BOOL on = VARIANT_TRUE;
    settings->get_EnableRateControl(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    ASSERT_EQ(api->GetValue(&API_RATE_CONTROL_MODE, &mode), S_OK);
    EXPECT_EQ(mode.ulVal, 3u);
    v.ulVal = 0;
    ASSERT_EQ(api->SetValue(&API_RATE_CONTROL_MODE, &v), S_OK);
    settings->get_EnableRateControl(&on);
    EXPECT_EQ(on, VARIANT_TRUE);
    EXPECT_EQ(api->GetParameterValues(&API_QUALITY, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(api->GetValue(nullptr, &v), E_POINTER);
    EXPECT_EQ(api->SetValue(&API_QUALITY, nullptr), E_POINTER);
}

TEST_F(TransformObjectTest, PropertiesCompressionInfoAndPages)
{
    // 62 is too high under the default unit and passes once the unit is frames. Going back to P
    // frames neither checks nor clamps the stored value, so code that reads the interval can't
    // assume that it fits the current unit.
    EXPECT_EQ(settings->put_IFrameInterval(62), E_INVALIDARG);
    EXPECT_EQ(settings->put_IFrameIntervalUnit(H265INTERVALUNIT_FRAME), S_OK);
    EXPECT_EQ(settings->put_IFrameInterval(62), S_OK);
    EXPECT_EQ(settings->put_IFrameIntervalUnit(H265INTERVALUNIT_PFRAME), S_OK);
    long value = 0;
    settings->get_IFrameInterval(&value);
    EXPECT_EQ(value, 62);
    // VARIANT_BOOL has 16 bits, so the cast drops the only set bit of 0x10000 and the setter
    // receives zero, which is false.
    EXPECT_EQ(settings->put_EnableRateControl(static_cast<VARIANT_BOOL>(0x10000)), S_OK);
    VARIANT_BOOL on = VARIANT_TRUE;
    settings->get_EnableRateControl(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    // The property getters answer a null pointer with E_INVALIDARG, while get_Capability answers
    // with E_POINTER.
    EXPECT_EQ(settings->get_QualityFactor(nullptr), E_INVALIDARG);
    EXPECT_EQ(settings->get_Capability(nullptr), E_POINTER);
    // IDispatch reserves this argument for IID_NULL, so any other identifier has to be refused.
    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(settings->Invoke(3, other, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    ComPtr<IAMVideoCompression> compression;
    ASSERT_EQ(transform->QueryInterface(IID_IAMVideoCompression,
                                        reinterpret_cast<void**>(compression.GetAddressOf())),
              S_OK);
    wchar_t version[4] = {L'x', L'x', L'x', L'x'};
    // The size is in bytes: 4 bytes hold two wide characters, the digit and its terminator.
    // Without the terminator the text would run on into the x marks.
    int versionBytes = 4;
    int descriptionBytes = 0;
    long keyFrameRate = 0, capabilities = 0;
    ASSERT_EQ(compression->GetInfo(version, &versionBytes, nullptr, &descriptionBytes, &keyFrameRate, nullptr,
                                   nullptr, &capabilities),
              S_OK);
    EXPECT_EQ(std::wstring(version), L"1");
    // A null buffer with size 0 asks for the size needed: 38 bytes, or 19 wide characters.
    EXPECT_EQ(descriptionBytes, 38);
    EXPECT_EQ(keyFrameRate, 20);
    // 12 is CompressionCaps_CanKeyFrame (4) plus CompressionCaps_CanBFrame (8). The quality bit is
    // not among them.
    EXPECT_EQ(capabilities, 12);

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(
        transform->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(pages.GetAddressOf())),
        S_OK);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 2u);
    EXPECT_EQ(list.pElems[0], CLSID_KMMFH265EncoderProperties);
    EXPECT_EQ(list.pElems[1], CLSID_KMMFH265EncoderAbout);
    // GetPages allocates the array and hands it to the caller, who must free it with
    // CoTaskMemFree.
    CoTaskMemFree(list.pElems);
}

TEST_F(TransformObjectTest, SettersTakeTheirRangesAndARefusalKeepsTheValue)
{
    IKMMFH265Encoder* s = settings.Get();
    using Put = HRESULT (STDMETHODCALLTYPE IKMMFH265Encoder::*)(long);
    using Get = HRESULT (STDMETHODCALLTYPE IKMMFH265Encoder::*)(long*);
    // Pairs a setter with its getter as member pointers, so one loop can drive every property that
    // takes a long.
    struct Property {
        const char* name;
        Put put;
        Get get;
    };
    const Property quality{"QualityFactor", &IKMMFH265Encoder::put_QualityFactor,
                           &IKMMFH265Encoder::get_QualityFactor};
    const Property pFrames{"PFrameInterval", &IKMMFH265Encoder::put_PFrameInterval,
                           &IKMMFH265Encoder::get_PFrameInterval};
    const Property bitRate{"BitRate", &IKMMFH265Encoder::put_BitRate, &IKMMFH265Encoder::get_BitRate};
    const Property iFrames{"IFrameInterval", &IKMMFH265Encoder::put_IFrameInterval,
                           &IKMMFH265Encoder::get_IFrameInterval};
    // The order matters, because the settings carry over from row to row. The rows for iFrames run
    // under the default unit, where 61 is the highest value taken.
    const struct {
        const Property& property;
        long value;
        bool accepted;
    } cases[] = {
        {quality, 0, false},  {quality, 52, false},       {quality, -1, false}, {quality, 1, true},
        {quality, 51, true},  {pFrames, 5, false},        {pFrames, -1, false}, {pFrames, 0, true},
        {pFrames, 4, true},   {bitRate, 499, false},      {bitRate, -1, false}, {bitRate, 800000001, false},
        {bitRate, 500, true}, {bitRate, 800000000, true}, {iFrames, 62, false}, {iFrames, -1, false},
        {iFrames, 61, true},  {iFrames, 0, true},
    };
    for (const auto& c : cases) {
        long before = 0, after = 0;
        (s->*c.property.get)(&before);
        EXPECT_EQ((s->*c.property.put)(c.value), c.accepted ? S_OK : E_INVALIDARG)
            << c.property.name << " " << c.value;
        (s->*c.property.get)(&after);
        // An accepted value must read back, and a refused one must leave the earlier value: 499
        // changes nothing, while 500 reads back as 500.
        EXPECT_EQ(after, c.accepted ? c.value : before) << c.property.name << " " << c.value;
    }

    eH265FRAMEINTERVALUNIT unit = H265INTERVALUNIT_PFRAME;
    EXPECT_EQ(s->put_IFrameIntervalUnit(static_cast<eH265FRAMEINTERVALUNIT>(2)), E_INVALIDARG);
    EXPECT_EQ(s->put_IFrameIntervalUnit(static_cast<eH265FRAMEINTERVALUNIT>(-1)), E_INVALIDARG);
    s->get_IFrameIntervalUnit(&unit);
    EXPECT_EQ(unit, H265INTERVALUNIT_PFRAME);
    // Setting the value a property already holds passes whatever the range.
    ASSERT_EQ(s->put_IFrameIntervalUnit(H265INTERVALUNIT_FRAME), S_OK);
    ASSERT_EQ(s->put_IFrameInterval(243), S_OK);
    EXPECT_EQ(s->put_IFrameInterval(244), E_INVALIDARG);
    ASSERT_EQ(s->put_IFrameIntervalUnit(H265INTERVALUNIT_PFRAME), S_OK);
    EXPECT_EQ(s->put_IFrameInterval(243), S_OK);
    // 243 is still stored from the frame unit, so setting it again passes. 242 is lower but isn't
    // the value held, so the range of the P-frame unit applies and refuses it.
    EXPECT_EQ(s->put_IFrameInterval(242), E_INVALIDARG);
    float rate = 0;
    // The frame rate has no range check. -7.5 is exact in binary, so comparing for equality is
    // sound.
    EXPECT_EQ(s->put_FrameRate(-7.5f), S_OK);
    s->get_FrameRate(&rate);
    EXPECT_EQ(rate, -7.5f);
    eH265OUTPUTFORMAT format = H265FORMAT_AUTO;
    // Unlike the interval unit, the output format takes a number outside its enumeration and
    // returns it, so code that reads it must cope with unknown values.
    EXPECT_EQ(s->put_OutputFormat(static_cast<eH265OUTPUTFORMAT>(9)), S_OK);
    s->get_OutputFormat(&format);
    EXPECT_EQ(format, 9);
    for (HRESULT hr : {s->get_IFrameInterval(nullptr), s->get_PFrameInterval(nullptr),
                       s->get_BitRate(nullptr), s->get_FrameRate(nullptr), s->get_EnableRateControl(nullptr),
                       s->get_OutputFormat(nullptr), s->get_IFrameIntervalUnit(nullptr)}) {
        EXPECT_EQ(hr, E_INVALIDARG);
    }
}

TEST_F(TransformObjectTest, AStoredPIntervalOutsideTheRangeIsReportedAndKeptAsUsable)
{
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(transform->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.GetAddressOf())),
              S_OK);
    // The stream of a host: the version text, the count, words 2 to 10, a zero and the unit.
    const auto streamWith = [](int32_t pFrameInterval) {
        ComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        const wchar_t version[] = L"00000000001 ";
        // 24 bytes are the 12 wide characters of the text, without the terminator.
        stream->Write(version, 24, nullptr);
        // The first word is the byte count of what follows: 11 words of 4 bytes make 44.
        const int32_t words[12] = {44, 28, 12, pFrameInterval, 0, 0, 2500000, 0, 0, 0, 0, 0};
        stream->Write(words, sizeof(words), nullptr);
        // Writing leaves the position at the end, so without this Load would find nothing to read.
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        return stream;
    };
    const struct {
        int32_t stored;
        // Too high becomes 4, the top of the range. A negative value becomes 1, not 0, although
        // the setter accepts 0.
        long reported;
    } cases[] = {{9, 4}, {-1, 1}, {3, 3}};
    for (const auto& c : cases) {
        ASSERT_EQ(persist->Load(streamWith(c.stored).Get()), S_OK);
        long value = 0;
        ASSERT_EQ(settings->get_PFrameInterval(&value), S_OK);
        EXPECT_EQ(value, c.reported) << c.stored;
        // What was reported is what is stored now.
        ComPtr<IStream> saved;
        CreateStreamOnHGlobal(nullptr, TRUE, &saved);
        ASSERT_EQ(persist->Save(saved.Get(), FALSE), S_OK);
        LARGE_INTEGER at{};
        // Skips the text (24 bytes), the count (4) and two words (8), so the read at offset 36
        // gets the P interval.
        at.QuadPart = 24 + 4 + 2 * 4;
        saved->Seek(at, STREAM_SEEK_SET, nullptr);
        int32_t word = 0;
        saved->Read(&word, sizeof(word), nullptr);
        EXPECT_EQ(word, c.reported) << c.stored;
    }
}

TEST_F(TransformObjectTest, SettingsPageHoldsOneReferenceHoweverTheHostConnectsIt)
{
    // Release returns the count left after the AddRef is undone, so this reads the number of
    // references without changing it.
    const auto references = [&] {
        transform->AddRef();
        return transform->Release();
    };
    const ULONG before = references();
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CH265EncoderProperties::CreateInstance(nullptr, IID_IPropertyPage,
                                                     reinterpret_cast<void**>(page.GetAddressOf())),
              S_OK);
    IUnknown* object = transform.Get();
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // Connecting the same object again must not leave a second reference behind, or the count
    // below would be before + 2.
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    EXPECT_EQ(references(), before + 1);
    ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(references(), before);
    // A page released while connected lets go too.
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    // This drops the test's only reference to the page, so its destruction has to give back the
    // reference to the transform.
    page.Reset();
    EXPECT_EQ(references(), before);
}

TEST_F(TransformObjectTest, OutputTypesFollowTheFormat)
{
    ComPtr<IMFMediaType> none;
    EXPECT_EQ(transform->GetOutputAvailableType(0, 0, &none), MF_E_TRANSFORM_TYPE_NOT_SET);
    // Index 3 is past the three offered types and is reported as such even with no input type, so
    // a host listing types always reaches an end.
    EXPECT_EQ(transform->GetOutputAvailableType(0, 3, &none), MF_E_NO_MORE_TYPES);
    ASSERT_EQ(transform->SetInputType(0, MakeInputType(MFVideoFormat_NV12, 640, 480).Get(), 0), S_OK);

    // A test-only hvc1 type changes the format and commits nothing; one that was never offered is committed.
    ComPtr<IMFMediaType> hvc1;
    MFCreateMediaType(&hvc1);
    hvc1->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    hvc1->SetGUID(MF_MT_SUBTYPE, SUBTYPE_HVC1);
    MFSetAttributeSize(hvc1.Get(), MF_MT_FRAME_SIZE, 640, 480);
    EXPECT_EQ(transform->SetOutputType(0, hvc1.Get(), MFT_SET_TYPE_TEST_ONLY), S_OK);
    eH265OUTPUTFORMAT format = H265FORMAT_AUTO;
    settings->get_OutputFormat(&format);
    EXPECT_EQ(format, H265FORMAT_MAIN_HVC1);
    ComPtr<IMFMediaType> current;
    EXPECT_EQ(transform->GetOutputCurrentType(0, &current), MF_E_TRANSFORM_TYPE_NOT_SET);
    EXPECT_EQ(transform->SetOutputType(0, hvc1.Get(), 0), S_OK);
    EXPECT_EQ(transform->GetOutputCurrentType(0, &current), S_OK);

    // With the hvc1 format chosen, the list starts with the ISO variant, not with the plain hvc1
    // type that was just set. A host that takes index 0 gets that variant.
    const GUID expected[3] = {SUBTYPE_HVC1_ISO, SUBTYPE_HVC1, SUBTYPE_H265};
    for (DWORD i = 0; i < 3; ++i) {
        ComPtr<IMFMediaType> offered;
        ASSERT_EQ(transform->GetOutputAvailableType(0, i, &offered), S_OK);
        GUID subtype{};
        offered->GetGUID(MF_MT_SUBTYPE, &subtype);
        EXPECT_EQ(subtype, expected[i]) << i;
    }

    // A stream type needs neither a real subtype nor a frame size, and it is accepted although a
    // video type is already set.
    ComPtr<IMFMediaType> stream;
    MFCreateMediaType(&stream);
    stream->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Stream);
    stream->SetGUID(MF_MT_SUBTYPE, GUID_NULL);
    EXPECT_EQ(transform->SetOutputType(0, stream.Get(), 0), S_OK);
}

}  // namespace
