// Every input format at sizes that take each conversion route, in each of the three output types: ffmpeg
// decodes every frame from the samples and the output type alone.
#include <algorithm>

#include "tests/system/encoder_host.h"

namespace {

constexpr int FRAMES = 6;

const InputFormat FORMATS[] = {
    {"NV12_640x480", Layout::NV12, 640, 480},
    {"YV12_720x480", Layout::YV12, 720, 480},
    {"I420_1280x720", Layout::I420, 1280, 720},
    {"IYUV_640x480", Layout::I420, 640, 480, 0, &MFVideoFormat_IYUV},
    {"YUY2_720x480", Layout::YUY2, 720, 480},
    {"RGB32_640x480", Layout::RGB32, 640, 480},
    {"RGB32_BottomUp_641x481", Layout::RGB32_BOTTOM_UP, 641, 481},
    {"RGB32_641x481", Layout::RGB32, 641, 481},
    {"NV12_in_704_wide_bitmap", Layout::NV12, 640, 480, 704},
    {"YUY2_in_704_wide_bitmap", Layout::YUY2, 640, 360, 704},
};

struct Case {
    InputFormat format;
    DWORD outputIndex;  // 0 h265, 1 hvc1 in its ISO form, 2 hvc1
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const InputFormat& f : FORMATS) {
        for (DWORD i = 0; i < 3; ++i) {
            cases.push_back({f, i});
        }
    }
    return cases;
}

class FormatTest : public EncoderTest, public testing::WithParamInterface<Case> {};

bool HasIdr(const Bytes& annexB)
{
    const std::vector<int> types = NalTypes(annexB);
    return std::any_of(types.begin(), types.end(), [](int t) { return t == 19 || t == 20; });
}

TEST_P(FormatTest, DecodesToItsPicturesWithCleanPointsOnIdrPictures)
{
    const Case c = GetParam();
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CreateEncoder(&transform), S_OK);
    ComPtr<IMFMediaType> output = Negotiate(transform.Get(), c.format, c.outputIndex);
    ASSERT_TRUE(output);
    ASSERT_EQ(IsLengthPrefixed(output.Get()), c.outputIndex != 0);

    const std::vector<EncodedSample> samples = EncodeMovingPictures(transform.Get(), c.format, FRAMES);
    ASSERT_EQ(samples.size(), static_cast<size_t>(FRAMES));
    EXPECT_TRUE(
        DecodesToMovingPictures(ToAnnexB(output.Get(), samples), c.format.width, c.format.height, FRAMES));

    for (const EncodedSample& s : samples) {
        const Bytes unit = ToAnnexB(output.Get(), {s});
        const Bytes withoutHeader =
            IsLengthPrefixed(output.Get())
                ? Bytes(
                      unit.begin() + static_cast<long>(RecordToAnnexB(TypeHeaderBytes(output.Get())).size()),
                      unit.end())
                : unit;
        EXPECT_EQ(s.cleanPoint, HasIdr(withoutHeader)) << "sample at " << s.time;
    }

    // The type's parameter sets are the stream's: Annex B in front of the first sample, or the record's
    // units, which then do not travel in the samples at all.
    const Bytes header = TypeHeaderBytes(output.Get());
    ASSERT_FALSE(header.empty());
    if (IsLengthPrefixed(output.Get())) {
        const Bytes first = ToAnnexB(output.Get(), {samples[0]});
        const Bytes sets = RecordToAnnexB(header);
        const std::vector<int> inSample =
            NalTypes(Bytes(first.begin() + static_cast<long>(sets.size()), first.end()));
        EXPECT_EQ(std::count_if(inSample.begin(), inSample.end(), [](int t) { return t >= 32 && t <= 34; }),
                  0);
    } else {
        ASSERT_GE(samples[0].bytes.size(), header.size());
        EXPECT_TRUE(std::equal(header.begin(), header.end(), samples[0].bytes.begin()));
    }
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    static const char* const KINDS[] = {"h265", "hvc1_iso", "hvc1"};
    return std::string(info.param.format.name) + "_" + KINDS[info.param.outputIndex];
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, testing::ValuesIn(Cases()), CaseName);

}  // namespace
