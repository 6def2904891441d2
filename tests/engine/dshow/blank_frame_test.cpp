// The DirectShow engine outside any graph, on the software runtime and the x265 plug-in module: one black
// frame yields the parameter sets of the input's picture.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "common/media/guids.h"
#include "engine/dshow/enc_video_filter.h"
#include "hevcformat/mini_parser.h"
#include "hevcformat/picture_info.h"
#include "tests/engine/dshow/dshow_fixture.h"
#include "tests/support/video.h"

namespace {

// What the stream-header extraction keeps: the bytes before the first NAL unit that is no parameter set.
Bytes LeadingParameterSets(const Bytes& stream, std::vector<int>* pTypes)
{
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            const int type = (stream[i + 3] >> 1) & 0x3F;
            if (type < 32 || type > 34) {
                const size_t begin = i > 0 && stream[i - 1] == 0 ? i - 1 : i;
                return Bytes(stream.begin(), stream.begin() + static_cast<long>(begin));
            }
            pTypes->push_back(type);
            i += 2;
        }
    }
    return {};
}

// A field of the SPS as ffmpeg reads it.
int SpsField(const Bytes& stream, const std::string& field)
{
    ScratchFolder folder;
    folder.Write("s.hevc", stream);
    const ProgramResult r =
        folder.Run("ffmpeg -hide_banner -f hevc -i s.hevc -c:v copy -bsf:v trace_headers -f null - 2>&1");
    std::smatch m;
    if (!std::regex_search(r.output, m, std::regex(field + R"(\s+[01]+\s+=\s+(\d+))"))) {
        return -1;
    }
    return std::stoi(m[1]);
}

struct Size {
    LONG width, height;
};

class BlankFrameTest : public DShowEngineTest, public testing::WithParamInterface<Size> {};

TEST_P(BlankFrameTest, YieldsTheParameterSetsOfThePicture)
{
    const Size size = GetParam();
    HRESULT hr = S_OK;
    auto* engine = new CMediaSDKEncVideoFilter(L"Dummy H265 Encoder", nullptr, &hr);
    engine->AddRef();
    ASSERT_EQ(hr, S_OK);
    ASSERT_TRUE(engine->GetPin(0) && engine->GetPin(1));
    CollectingNotifier notifier;
    const H265EncoderSettings settings = DefaultSettings();
    // The caller's type is YUY2; the black frame is NV12 whatever it was.
    const CMediaType yuy2 = VideoType(KSUBTYPE_YUY2, size.width, size.height);
    ASSERT_EQ(engine->EncodeBlankFrame(&settings, 0, &yuy2, &notifier), S_OK);
    EXPECT_FALSE(engine->GetEncoder()->m_bInitialized);
    const Bytes stream = notifier.Stream();
    std::vector<int> types;
    const Bytes headers = LeadingParameterSets(stream, &types);
    EXPECT_EQ(types, std::vector<int>({32, 33, 34}));  // VPS, SPS, PPS

    CMiniParserH265 parser;
    PictureInfo info{};
    ASSERT_EQ(parser.ParseParameterSets(&info, headers.data(), static_cast<int>(headers.size())), S_OK);
    EXPECT_EQ(info.width, size.width);
    EXPECT_EQ(info.height, size.height);
    // The sizes here need no padding.
    EXPECT_EQ(SpsField(stream, "pic_width_in_luma_samples"), size.width);
    EXPECT_EQ(SpsField(stream, "pic_height_in_luma_samples"), size.height);
    const DecodedVideo decoded = DecodeWithFfmpeg(stream);
    ASSERT_EQ(decoded.pictures.size(), 1u);
    EXPECT_EQ(decoded.pictures[0].width, size.width);
    EXPECT_EQ(decoded.pictures[0].y[0], 16);  // black

    // A second run on the same engine, as the extraction makes after a change of settings.
    CollectingNotifier again;
    H265EncoderSettings other = settings;
    other.QualityFactor = 40;
    const CMediaType nv12 = VideoType(KSUBTYPE_NV12, size.width, size.height);
    ASSERT_EQ(engine->EncodeBlankFrame(&other, 0, &nv12, &again), S_OK);
    EXPECT_FALSE(LeadingParameterSets(again.Stream(), &types).empty());
    engine->Release();
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlankFrameTest,
                         testing::Values(Size{64, 64}, Size{720, 480}, Size{1360, 768}),
                         [](const testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
