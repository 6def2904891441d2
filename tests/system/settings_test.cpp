// Settings arrive in the stream, and survive the registry and a host's stream.
#include <mferror.h>
#include <ocidl.h>

#include <algorithm>

#include "tests/system/encoder_host.h"

namespace {

const InputFormat CIF{"NV12_352x288", Layout::NV12, 352, 288};

class SettingsTest : public DefaultEncoderTest {
protected:
    // Runs one whole encode of the moving scene and returns what ffmpeg decodes, so picture types
    // and counts are read from the stream itself and not from the encoder's own report. The tests
    // put their properties before calling it, as it negotiates the types first. The raw samples
    // are copied out only when the caller passes a vector.
    DecodedVideo Encode(int frames, std::vector<EncodedSample>* pSamples = nullptr)
    {
        ComPtr<IMFMediaType> output = Negotiate(transform.Get(), CIF, 0);
        const std::vector<EncodedSample> samples = EncodeMovingPictures(transform.Get(), CIF, frames);
        if (pSamples) {
            *pSamples = samples;
        }
        return DecodeWithFfmpeg(ToAnnexB(output.Get(), samples));
    }
    // Reads a property as a whole number: a float loses its fraction, and other kinds are read
    // through lVal. The check is an EXPECT because GoogleTest's ASSERT macros need a function that
    // returns void.
    long Get(const wchar_t* name)
    {
        VARIANT v;
        EXPECT_EQ(GetProperty(transform.Get(), name, &v), S_OK) << name;
        return v.vt == VT_R4 ? static_cast<long>(v.fltVal) : v.lVal;
    }
};

TEST_F(SettingsTest, GroupLengthInFramesPlacesTheIntraPictures)
{
    ASSERT_EQ(PutProperty(transform.Get(), L"IFrameIntervalUnit", Long(1)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"IFrameInterval", Long(8)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"PFrameInterval", Long(0)), S_OK);
    EXPECT_EQ(Encode(20).types, "IPPPPPPPIPPPPPPPIPPP");
}

TEST_F(SettingsTest, GroupLengthInPPicturesCountsTheirBPictures)
{
    // Five anchors after the I picture, each with one B picture in front: a group of 11 pictures.
    ASSERT_EQ(PutProperty(transform.Get(), L"IFrameInterval", Long(6)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"PFrameInterval", Long(1)), S_OK);
    const DecodedVideo video = Encode(23);
    ASSERT_EQ(video.types.size(), 23u);
    EXPECT_EQ(video.types[0], 'I');
    EXPECT_EQ(video.types[11], 'I');
    EXPECT_EQ(video.types[22], 'I');
    EXPECT_NE(video.types.find('B'), std::string::npos);
    EXPECT_EQ(std::count(video.types.begin(), video.types.end(), 'I'), 3);
}

TEST_F(SettingsTest, QualityFactorDecidesTheSize)
{
    std::vector<EncodedSample> fine, coarse;
    ASSERT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(12)), S_OK);
    Encode(6, &fine);
    // The coarse run gets a new encoder set back to its defaults, so nothing from the fine run
    // carries over and the quality factor is what separates the two.
    ASSERT_EQ(CreateEncoder(transform.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(45)), S_OK);
    Encode(6, &coarse);
    size_t fineSize = 0, coarseSize = 0;
    for (const EncodedSample& s : fine) {
        fineSize += s.bytes.size();
    }
    for (const EncodedSample& s : coarse) {
        coarseSize += s.bytes.size();
    }
    // A lower factor means finer quality and more bytes. The wide margin of four times tells a
    // working setting from chance differences.
    EXPECT_GT(fineSize, 4 * coarseSize);
}

// Ten seconds of video are a long run, which stays with the 64-bit build: where the kernel runs no 32-bit
// programs, the 32-bit one runs under an emulator.
#ifdef _WIN64
TEST_F(SettingsTest, BitRateHoldsOverTenSeconds)
{
    constexpr long BIT_RATE = 600000;
    ASSERT_EQ(PutProperty(transform.Get(), L"EnableRateControl", Bool(true)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"BitRate", Long(BIT_RATE)), S_OK);
    std::vector<EncodedSample> samples;
    const DecodedVideo video = Encode(250, &samples);
    EXPECT_EQ(video.pictures.size(), 250u);
    double bits = 0;
    for (const EncodedSample& s : samples) {
        bits += 8.0 * static_cast<double>(s.bytes.size());
    }
    // 250 pictures at 25 a second last ten seconds, so the total divided by 10 is in bits per
    // second, the unit of BitRate. The tolerance of a tenth allows 540000 to 660000.
    const double rate = bits / 10.0;
    EXPECT_GT(rate, 0.9 * BIT_RATE);
    EXPECT_LT(rate, 1.1 * BIT_RATE);
}
#endif

TEST_F(SettingsTest, StreamKeepsTheSettingsAndATruncatedOneChangesNothing)
{
    ASSERT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(17)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"IFrameIntervalUnit", Long(1)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"IFrameInterval", Long(200)), S_OK);
    ASSERT_EQ(PutProperty(transform.Get(), L"BitRate", Long(700000)), S_OK);
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(transform->QueryInterface(IID_PPV_ARGS(&persist)), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    // The saved form has a fixed size, and GetSizeMax has to promise exactly what Save writes.
    EXPECT_EQ(stat.cbSize.QuadPart, 72u);
    ULARGE_INTEGER max{};
    EXPECT_EQ(persist->GetSizeMax(&max), S_OK);
    EXPECT_EQ(max.QuadPart, 72u);

    ComPtr<IMFTransform> other;
    ASSERT_EQ(CreateEncoder(&other), S_OK);
    ASSERT_EQ(CallMethod(other.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ComPtr<IPersistStream> otherPersist;
    ASSERT_EQ(other->QueryInterface(IID_PPV_ARGS(&otherPersist)), S_OK);

    // Cut short: refused, and nothing changes.
    HGLOBAL memory = nullptr;
    // The handle is the stream's own memory, which the stream frees on its release, so it is only
    // locked and unlocked here.
    GetHGlobalFromStream(stream.Get(), &memory);
    ComPtr<IStream> cut;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &cut), S_OK);
    // 60 of the 72 bytes go over, so the load runs out of data near the end, after settings have
    // already been readable.
    cut->Write(GlobalLock(memory), 60, nullptr);
    GlobalUnlock(memory);
    LARGE_INTEGER start{};
    // Writing leaves the position at the end, and Load reads from the current position; without
    // the rewind it would fail for want of any data.
    cut->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_TRUE(FAILED(otherPersist->Load(cut.Get())));
    VARIANT v;
    ASSERT_EQ(GetProperty(other.Get(), L"QualityFactor", &v), S_OK);
    // 28 is the default; 17 here would mean that part of the cut stream had been applied before
    // the load failed.
    EXPECT_EQ(v.lVal, 28);

    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(otherPersist->Load(stream.Get()), S_OK);
    // Get reads from the fixture's transform, so the loaded encoder takes its place before the
    // values are compared.
    transform = other;
    EXPECT_EQ(Get(L"QualityFactor"), 17);
    EXPECT_EQ(Get(L"IFrameIntervalUnit"), 1);
    EXPECT_EQ(Get(L"IFrameInterval"), 200);
    EXPECT_EQ(Get(L"BitRate"), 700000);
}

TEST_F(SettingsTest, PropertiesRefuseValuesOutsideTheirRanges)
{
    EXPECT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(0)), E_INVALIDARG);
    EXPECT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(52)), E_INVALIDARG);
    EXPECT_EQ(PutProperty(transform.Get(), L"QualityFactor", Long(51)), S_OK);
    // The bound depends on the unit. 62 is refused with the unit at its default, while the stream
    // test above sets 200 after choosing unit 1.
    EXPECT_EQ(PutProperty(transform.Get(), L"IFrameInterval", Long(62)), E_INVALIDARG);
    EXPECT_EQ(PutProperty(transform.Get(), L"BitRate", Long(499)), E_INVALIDARG);
    EXPECT_EQ(PutProperty(transform.Get(), L"BitRate", Long(-1)), E_INVALIDARG);
    EXPECT_EQ(PutProperty(transform.Get(), L"PFrameInterval", Long(5)), E_INVALIDARG);
    // The refusals of the other properties must not disturb the last accepted value.
    EXPECT_EQ(Get(L"QualityFactor"), 51);
}

}  // namespace
