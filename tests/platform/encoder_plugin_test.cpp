// The encoder plug-in module KEncH265Krn.dll, driven through the plug-in adapter as the SDK runtime drives
// it; its streams are judged by ffmpeg and libde265.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "tests/platform/encoder_plugin_harness.h"

namespace {

constexpr int VPS = 32, SPS = 33, PPS = 34, AUD = 35, PREFIX_SEI = 39, SUFFIX_SEI = 40;

// The picture types that a closed group of pictures of this shape holds, in display order: an I picture opens
// each group; every GopRefDist-th picture after it, and the last of the group or of the stream, is a P
// picture; B pictures lie between.
std::string ExpectedTypes(int gopPicSize, int gopRefDist, int count)
{
    std::string types;
    for (int n = 0; n < count; ++n) {
        const int start = gopPicSize ? n / gopPicSize * gopPicSize : 0;
        const int end = gopPicSize ? std::min(count, start + gopPicSize) : count;
        const int k = n - start;
        types += k == 0 ? 'I' : (k % gopRefDist == 0 || n == end - 1) ? 'P' : 'B';
    }
    return types;
}

// The bytes of an access unit before its fourth NAL unit: the parameter sets of an IDR picture.
Bytes LeadingParameterSets(const Bytes& unit)
{
    for (size_t i = 0, n = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && ++n == 4)
            return Bytes(unit.begin(), unit.begin() + i);
    }
    return {};
}

class EncoderPlugin : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.Loaded()) << "KEncH265Krn.dll or its export is missing"; }

    LoadedPlugin plugin;
};

TEST_F(EncoderPlugin, DescribesItselfAsAnHevcEncoder)
{
    mfxPluginParam param{};
    ASSERT_EQ(plugin.Api().GetPluginParam(plugin.This(), &param), MFX_ERR_NONE);
    EXPECT_EQ(param.Type, static_cast<mfxU32>(MFX_PLUGINTYPE_VIDEO_ENCODE));
    EXPECT_EQ(param.CodecId, static_cast<mfxU32>(MFX_CODEC_HEVC));
    EXPECT_EQ(plugin.Api().GetPluginParam(plugin.This(), nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Api().PluginInit(plugin.This(), nullptr), MFX_ERR_NULL_PTR);
}

TEST_F(EncoderPlugin, ImportsOnlyWindowsOwnLibraries)
{
    const HMODULE module = GetModuleHandleW(L"KEncH265Krn.dll");
    ASSERT_NE(module, nullptr);
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(imports.VirtualAddress, 0u);
    wchar_t system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    int count = 0;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry, ++count) {
        const char* name = reinterpret_cast<const char*>(base + entry->Name);
        wchar_t path[MAX_PATH];
        ASSERT_NE(GetModuleFileNameW(GetModuleHandleA(name), path, MAX_PATH), 0u) << name;
        EXPECT_EQ(_wcsnicmp(path, system, wcslen(system)), 0) << name << " is not a system library";
    }
    EXPECT_GT(count, 0);
}

struct GopCase {
    int width, height;
    mfxU16 gopPicSize, gopRefDist;
    int frames;
};

class EncoderPluginGop : public EncoderPlugin, public testing::WithParamInterface<GopCase> {};

// The stream as both decoders see it, the picture types, the parameter sets before each IDR picture, and the
// time stamps and frame types of the access units.
TEST_P(EncoderPluginGop, FollowsTheGroupOfPicturesInAStreamThatDecodes)
{
    const GopCase c = GetParam();
    mfxVideoParam par = EncoderParams(c.width, c.height, c.gopPicSize, c.gopRefDist);
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    EncodedStream stream;
    ASSERT_TRUE(EncodeScene(plugin, par, 0, c.frames, true, stream));
    ASSERT_EQ(std::ssize(stream.units), c.frames);

    const std::string expected = ExpectedTypes(c.gopPicSize, c.gopRefDist, c.frames);
    EXPECT_EQ(stream.DisplayTypes(), expected);
    std::set<mfxU64> stamps;
    Bytes parameterSets;
    for (const AccessUnit& unit : stream.units) {
        stamps.insert(unit.timeStamp);
        EXPECT_LE(unit.bytes.size(), stream.bufferSize);
        const std::vector<int> types = NalTypes(unit.bytes);
        EXPECT_EQ(std::count_if(types.begin(), types.end(), [](int t) { return t < 32; }), 1)
            << "one picture per access unit";
        for (int type : {AUD, PREFIX_SEI, SUFFIX_SEI})
            EXPECT_EQ(std::count(types.begin(), types.end(), type), 0) << "NAL unit type " << type;
        if (unit.frameType & MFX_FRAMETYPE_I) {
            EXPECT_TRUE(unit.frameType & MFX_FRAMETYPE_IDR) << "every group is closed";
            ASSERT_GE(types.size(), 4u);
            EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 3), (std::vector<int>{VPS, SPS, PPS}));
            // The same parameters give the same bytes.
            const Bytes head = LeadingParameterSets(unit.bytes);
            if (parameterSets.empty())
                parameterSets = head;
            EXPECT_EQ(head, parameterSets);
        } else {
            EXPECT_EQ(std::count(types.begin(), types.end(), SPS), 0);
        }
    }
    EXPECT_EQ(stamps.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(*stamps.begin(), SceneTimeStamp(0));
    EXPECT_EQ(*stamps.rbegin(), SceneTimeStamp(c.frames - 1));

    const Bytes joined = stream.Joined();
    const DecodedVideo ffmpeg = DecodeWithFfmpeg(joined);
    EXPECT_EQ(ffmpeg.messages, "");
    EXPECT_EQ(ffmpeg.types, expected);
    const DecodedVideo libde265 = DecodeWithLibde265(joined, c.width, c.height);
    EXPECT_EQ(libde265.messages, "");
    ASSERT_EQ(std::ssize(ffmpeg.pictures), c.frames);
    ASSERT_EQ(std::ssize(libde265.pictures), c.frames);
    for (int i = 0; i < c.frames; ++i) {
        const Picture original = MovingPicture(c.width, c.height, i);
        EXPECT_TRUE(LooksLike(ffmpeg.pictures[i], original)) << "ffmpeg, picture " << i;
        EXPECT_TRUE(LooksLike(libde265.pictures[i], original)) << "libde265, picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EncoderPluginGop,
                         testing::Values(GopCase{64, 64, 0, 1, 5},     // one I picture, then P only
                                         GopCase{64, 64, 1, 3, 4},     // I pictures only
                                         GopCase{64, 64, 4, 1, 9},     // I P P P, three times
                                         GopCase{64, 64, 8, 3, 12},    // I B B P B B P P, twice
                                         GopCase{176, 144, 9, 4, 11},  // I B B B P B B B P, and again
                                         GopCase{16, 16, 4, 2, 6}));   // the smallest picture

}  // namespace
