// Every route between two formats that ffmpeg knows, on one smooth picture, against ffmpeg's own conversion
// of the same bytes: this catches a layout that the kernels and the model got wrong alike. The tolerance is
// 30 dB PSNR over the compared samples; a swapped plane, a wrong byte order or a shifted row falls far below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "colorconv/kernels/convert_func.h"
#include "colorconv/route_table.h"
#include "tests/colorconv/image.h"
#include "tests/support/video.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;
constexpr double kMinimumDb = 30;

// ffmpeg's name for each format; YV12 and YVU9 are its yuv420p and yuv410p with the chroma planes exchanged.
const std::map<eVIDEOFORMAT, std::string> kFfmpegFormats = {
    {VIDEOFORMAT_RGB32, "bgr0"},      {VIDEOFORMAT_ARGB32, "bgr0"},     {VIDEOFORMAT_RGB24, "bgr24"},
    {VIDEOFORMAT_RGB555, "rgb555le"}, {VIDEOFORMAT_RGB565, "rgb565le"}, {VIDEOFORMAT_GRAY8, "gray"},
    {VIDEOFORMAT_Y800, "gray"},       {VIDEOFORMAT_GRAY1, "monob"},     {VIDEOFORMAT_YUY2, "yuyv422"},
    {VIDEOFORMAT_UYVY, "uyvy422"},    {VIDEOFORMAT_YVYU, "yvyu422"},    {VIDEOFORMAT_I420, "yuv420p"},
    {VIDEOFORMAT_IYUV, "yuv420p"},    {VIDEOFORMAT_YV12, "yuv420p"},    {VIDEOFORMAT_NV12, "nv12"},
    {VIDEOFORMAT_P010, "p010le"},     {VIDEOFORMAT_YVU9, "yuv410p"},    {VIDEOFORMAT_KGRY16, "gray16le"},
};

// Exchanges the two chroma planes of a tight YV12 or YVU9 picture (and back).
void SwapChroma(eVIDEOFORMAT format, Bytes& bytes, int width = kWidth, int height = kHeight)
{
    const int sub = format == VIDEOFORMAT_YV12 ? 2 : 4;
    const ptrdiff_t luma = width * height, chroma = ((width + sub - 1) / sub) * ((height + sub - 1) / sub);
    if (format == VIDEOFORMAT_YV12 || format == VIDEOFORMAT_YVU9) {
        std::swap_ranges(bytes.begin() + luma, bytes.begin() + luma + chroma, bytes.begin() + luma + chroma);
    }
}

// The samples to compare, as 8-bit values: no fourth bytes of RGB32, 16-bit pixels as their channels,
// 16-bit samples as their high bytes, bits as 0 or 255.
std::vector<int> Samples(eVIDEOFORMAT format, const Bytes& bytes)
{
    std::vector<int> samples;
    for (size_t i = 0; i < bytes.size(); ++i) {
        switch (format) {
        case VIDEOFORMAT_RGB32:
        case VIDEOFORMAT_ARGB32:
            if (i % 4 != 3)
                samples.push_back(bytes[i]);
            break;
        case VIDEOFORMAT_RGB555:
        case VIDEOFORMAT_RGB565:
            if (i % 2 == 1) {
                const int p = bytes[i - 1] | bytes[i] << 8;
                const bool six = format == VIDEOFORMAT_RGB565;
                samples.push_back((p & 31) << 3);
                samples.push_back(six ? ((p >> 5) & 63) << 2 : ((p >> 5) & 31) << 3);
                samples.push_back(((p >> (six ? 11 : 10)) & 31) << 3);
            }
            break;
        case VIDEOFORMAT_P010:
        case VIDEOFORMAT_KGRY16:
            if (i % 2 == 1)
                samples.push_back(bytes[i]);
            break;
        case VIDEOFORMAT_GRAY1:
            for (int bit = 7; bit >= 0; --bit)
                samples.push_back((bytes[i] >> bit) & 1 ? 255 : 0);
            break;
        default: samples.push_back(bytes[i]);
        }
    }
    return samples;
}

double PsnrOf(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i)
        squares += double(a[i] - b[i]) * (a[i] - b[i]);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

class AgainstFfmpeg : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const Picture picture = MovingPicture(kWidth, kHeight, 2);
        Bytes i420 = picture.y;
        i420.insert(i420.end(), picture.u.begin(), picture.u.end());
        i420.insert(i420.end(), picture.v.begin(), picture.v.end());
        s_Folder = new ScratchFolder;
        s_Folder->Write("picture.yuv", i420);
    }
    static void TearDownTestSuite() { delete s_Folder; }

    // The bytes of `input` (a file of `from`) converted by ffmpeg into each of `to`, in one run.
    static std::vector<Bytes> Ffmpeg(const std::vector<eVIDEOFORMAT>& to,
                                     const std::string& input = "picture.yuv",
                                     eVIDEOFORMAT from = VIDEOFORMAT_I420, int width = kWidth,
                                     int height = kHeight)
    {
        std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt " + kFfmpegFormats.at(from) + " -s " +
                              std::to_string(width) + "x" + std::to_string(height) + " -i " + input;
        for (size_t k = 0; k < to.size(); ++k) {
            command += " -sws_flags bilinear+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt " +
                       kFfmpegFormats.at(to[k]) + " out" + std::to_string(k) + ".raw";
        }
        const ProgramResult result = s_Folder->Run(command);
        EXPECT_EQ(result.exitStatus, 0) << command << "\n" << result.output;
        std::vector<Bytes> outputs;
        for (size_t k = 0; k < to.size(); ++k) {
            outputs.push_back(s_Folder->Read("out" + std::to_string(k) + ".raw"));
            SwapChroma(to[k], outputs.back(), width, height);
        }
        return outputs;
    }

    static ScratchFolder* s_Folder;
};

ScratchFolder* AgainstFfmpeg::s_Folder = nullptr;

// Grey from colour is this system's own formula (the mean of the largest component and a weighted sum), and
// its 1-bit dither is its own: those routes have no counterpart in ffmpeg.
bool Comparable(eVIDEOFORMAT s, eVIDEOFORMAT d)
{
    const bool colour = s == VIDEOFORMAT_RGB32 || s == VIDEOFORMAT_ARGB32 || s == VIDEOFORMAT_RGB24 ||
                        s == VIDEOFORMAT_RGB555 || s == VIDEOFORMAT_RGB565;
    const bool grey = d == VIDEOFORMAT_GRAY8 || d == VIDEOFORMAT_Y800;
    return kFfmpegFormats.contains(s) && kFfmpegFormats.contains(d) && !(colour && grey) &&
           d != VIDEOFORMAT_GRAY1;
}

TEST_F(AgainstFfmpeg, EveryRouteBetweenFormatsItKnows)
{
    std::map<eVIDEOFORMAT, std::vector<int>> rows;  // by source
    for (int i = 0; i < g_nConversionCount; ++i) {
        const auto s = static_cast<eVIDEOFORMAT>(g_ConversionTable[i].source);
        const auto d = static_cast<eVIDEOFORMAT>(g_ConversionTable[i].destination);
#if defined(__i386__)
        // Under the emulator, the encoder's routes only.
        if (d != VIDEOFORMAT_NV12)
            continue;
#endif
        if (Comparable(s, d))
            rows[s].push_back(i);
    }
    std::vector<eVIDEOFORMAT> sourceFormats;
    sourceFormats.reserve(rows.size());
    for (const auto& [s, list] : rows)
        sourceFormats.push_back(s);
    const std::vector<Bytes> sources = Ffmpeg(sourceFormats);
    int compared = 0;
    for (size_t k = 0; k < sourceFormats.size(); ++k) {
        const eVIDEOFORMAT s = sourceFormats[k];
        Bytes file = sources[k];
        SwapChroma(s, file);
        s_Folder->Write("source.raw", file);
        std::vector<eVIDEOFORMAT> destinations;
        for (int i : rows[s])
            destinations.push_back(static_cast<eVIDEOFORMAT>(g_ConversionTable[i].destination));
        const std::vector<Bytes> expected = Ffmpeg(destinations, "source.raw", s);
        for (size_t j = 0; j < destinations.size(); ++j) {
            const int i = rows[s][j];
            const eVIDEOFORMAT d = destinations[j];
            if (expected[j].empty() || sources[k].empty()) {
                ADD_FAILURE() << "ffmpeg gave nothing for row " << i;
                continue;
            }
            Bytes actual(expected[j].size(), 0);
            CONVERT_PARAMS params;
            ASSERT_EQ(g_ConversionTable[i].kernel(sources[k].data(), actual.data(), kWidth, kHeight,
                                                  RowBytes(s, kWidth), kHeight, RowBytes(d, kWidth), kHeight,
                                                  &params),
                      S_OK);
            EmptyConvertParams(&params);
            const double db = PsnrOf(Samples(d, actual), Samples(d, expected[j]));
            EXPECT_GE(db, kMinimumDb) << "row " << i << ": " << FormatName(s) << " to " << FormatName(d);
            ++compared;
        }
    }
    std::printf("%d routes compared with ffmpeg\n", compared);
    EXPECT_GT(compared, 0);
}

// At an odd height the planes of a 4:2:0 picture lie where ffmpeg puts them, read and written: each chroma
// plane has a row for the last luma row, right behind the luma plane and the plane before it. The planar
// pictures are ffmpeg's lossless repacking of one I420 picture; the 4:2:2 ones are packed here from the same
// planes, each chroma row serving two rows, so that every route gives that picture back exactly. The chroma
// planes differ widely in value and from row to row, so a plane that stands a row off, or a row written over
// the wrong plane, shows. What a kernel leaves alone (a lone last row, say) keeps ffmpeg's bytes.
TEST_F(AgainstFfmpeg, OddHeightPlanesLieWhereFfmpegPutsThem)
{
    constexpr int w = 8, h = 5;
    Picture picture{w, h, {}, {}, {}};
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            picture.y.push_back(static_cast<uint8_t>(16 + 12 * x + 25 * r));
    for (int k = 0; k < picture.ChromaHeight(); ++k)
        for (int i = 0; i < picture.ChromaWidth(); ++i) {
            picture.u.push_back(static_cast<uint8_t>(40 + 4 * i + 30 * k));
            picture.v.push_back(static_cast<uint8_t>(220 - 4 * i - 30 * k));
        }
    Bytes i420 = picture.y;
    i420.insert(i420.end(), picture.u.begin(), picture.u.end());
    i420.insert(i420.end(), picture.v.begin(), picture.v.end());
    s_Folder->Write("odd.yuv", i420);

    std::vector<eVIDEOFORMAT> formats = {VIDEOFORMAT_I420, VIDEOFORMAT_IYUV, VIDEOFORMAT_YV12,
                                         VIDEOFORMAT_NV12};
    std::vector<Bytes> pictures = Ffmpeg(formats, "odd.yuv", VIDEOFORMAT_I420, w, h);
    // Y0 U Y1 V, U Y0 V Y1 and Y0 V Y1 U: where each of the four samples stands in a pair of pixels.
    const struct {
        eVIDEOFORMAT format;
        int y0, u, y1, v;
    } packed[] = {
        {VIDEOFORMAT_YUY2, 0, 1, 2, 3}, {VIDEOFORMAT_UYVY, 1, 0, 3, 2}, {VIDEOFORMAT_YVYU, 0, 3, 2, 1}};
    for (const auto& p : packed) {
        Bytes bytes(2 * w * h);
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w / 2; ++i) {
                uint8_t* pair = &bytes[2 * w * r + 4 * i];
                pair[p.y0] = picture.y[w * r + 2 * i];
                pair[p.y1] = picture.y[w * r + 2 * i + 1];
                pair[p.u] = picture.u[picture.ChromaWidth() * (r / 2) + i];
                pair[p.v] = picture.v[picture.ChromaWidth() * (r / 2) + i];
            }
        formats.push_back(p.format);
        pictures.push_back(bytes);
    }
    auto bytesOf = [&](eVIDEOFORMAT f) {
        return pictures[std::find(formats.begin(), formats.end(), f) - formats.begin()];
    };
    int compared = 0;
    for (int i = 0; i < g_nConversionCount; ++i) {
        const auto s = static_cast<eVIDEOFORMAT>(g_ConversionTable[i].source);
        const auto d = static_cast<eVIDEOFORMAT>(g_ConversionTable[i].destination);
        const bool planarOut =
            d == VIDEOFORMAT_I420 || d == VIDEOFORMAT_IYUV || d == VIDEOFORMAT_YV12 || d == VIDEOFORMAT_NV12;
        if (!planarOut || std::find(formats.begin(), formats.end(), s) == formats.end())
            continue;
        const Bytes source = bytesOf(s), expected = bytesOf(d);
        ASSERT_FALSE(source.empty() || expected.empty()) << "ffmpeg gave nothing for row " << i;
        Bytes actual = expected;
        std::fill(actual.begin(), actual.begin() + w * h, 0);  // every kernel writes the luma
        CONVERT_PARAMS params;
        ASSERT_EQ(g_ConversionTable[i].kernel(source.data(), actual.data(), w, h, RowBytes(s, w), h,
                                              RowBytes(d, w), h, &params),
                  S_OK);
        EmptyConvertParams(&params);
        int worst = 0;
        size_t at = 0;
        for (size_t k = 0; k < actual.size(); ++k) {
            if (std::abs(actual[k] - expected[k]) > worst)
                worst = std::abs(actual[k] - expected[k]), at = k;
        }
        EXPECT_LE(worst, 1) << "row " << i << ": " << FormatName(s) << " to " << FormatName(d) << ", byte "
                            << at;
        ++compared;
    }
    EXPECT_GE(compared, 20);
}

}  // namespace
