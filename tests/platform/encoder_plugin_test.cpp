// The encoder plug-in module KEncH265Krn.dll, driven through the plug-in adapter as the SDK runtime drives
// it; its streams are judged by ffmpeg and libde265.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "tests/platform/encoder_plugin_harness.h"
#include "tests/support/address_space_squeeze.h"
#include "tests/support/process_figures.h"

namespace {

// In HEVC, NAL unit types below 32 carry picture data and those from 32 on carry everything else,
// so a test for t < 32 finds slices.
constexpr int VPS = 32, SPS = 33, PPS = 34, AUD = 35, PREFIX_SEI = 39, SUFFIX_SEI = 40;

// The bytes of an access unit before its fourth NAL unit: the parameter sets of an IDR picture.
Bytes LeadingParameterSets(const Bytes& unit)
{
    // Counts the start codes 00 00 01 and cuts where the fourth begins. In a unit laid out as VPS,
    // SPS, PPS, slice, that is the slice. If the fourth start code has the four-byte form, its
    // extra leading zero stays at the end of the result, so compare results of this function with
    // care for that byte.
    for (size_t i = 0, n = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && ++n == 4)
            return Bytes(unit.begin(), unit.begin() + i);
    }
    // A unit with fewer than four NAL units gives an empty result, as a picture without parameter
    // sets in front does when it is a single slice.
    return {};
}

// googletest builds a new fixture for each test, so every test starts with its own LoadedPlugin on
// which Init has not been called.
class EncoderPlugin : public testing::Test {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so the bodies can call
    // the plug-in without checking Loaded() themselves.
    void SetUp() override { ASSERT_TRUE(plugin.Loaded()) << "KEncH265Krn.dll or its export is missing"; }

    LoadedPlugin plugin;
};

// A loader may load and free the module for every encoder. What x265 keeps for all its encoders (about 1 MB
// of cost tables) and what the statically linked runtimes keep (handles among them) must not be lost with
// each load. x265 loses a few KB of every encoder that it opens and encodes with (see EnduranceTest), hence
// the allowance. The warm-up uses every quantiser once: the tables of each are kept for all later encoders.
TEST(EncoderPluginModule, LoadingItAgainLeavesNothingBehind)
{
    // The warm-up must run at least QUANTISERS cycles, or tables made for the first time later on
    // would count as a loss.
    constexpr int QUANTISERS = 4, WARM_UP = QUANTISERS, CYCLES = 10;
    // 256 KB plus 8 KB for each of the 10 measured cycles, 336 KB together. Losing 1 MB of cost
    // tables even once would exceed it.
    constexpr uint64_t SLACK = (256 << 10) + CYCLES * (8 << 10);
    ProcessFigures warm;
    for (int cycle = 0; cycle < WARM_UP + CYCLES; ++cycle) {
        // The baseline is taken at the top of a cycle, when the previous cycle's plug-in and
        // stream have been destroyed. The figures after the loop are taken in the same state, so
        // the two can be compared.
        if (cycle == WARM_UP)
            warm = MeasureProcess();
        // Declared inside the loop so that its destructor runs at the end of each cycle and the
        // next cycle loads afresh.
        LoadedPlugin plugin;
        ASSERT_TRUE(plugin.Loaded());
        // Cycles 0 to 3 use QP 22, 23, 24 and 25. Cycle 4, the first one measured, is back at 22,
        // and no later cycle brings a QP that the warm-up has not used.
        mfxVideoParam par = EncoderParams(128, 96, 0, 1, static_cast<mfxU16>(22 + cycle % QUANTISERS));
        ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
        EncodedStream stream;
        ASSERT_TRUE(EncodeScene(plugin, par, 0, 2, true, stream));
        ASSERT_EQ(plugin.Close(), MFX_ERR_NONE);
    }
    const ProcessFigures end = MeasureProcess();
    EXPECT_LE(end.heapBytes, warm.heapBytes + SLACK) << ToString(warm) << " -> " << ToString(end);
    // Handles and threads get no allowance: the counts must be equal, so one too few fails as well
    // as one too many.
    EXPECT_EQ(end.handles, warm.handles) << ToString(warm) << " -> " << ToString(end);
    EXPECT_EQ(end.threads, warm.threads) << ToString(warm) << " -> " << ToString(end);
}

TEST_F(EncoderPlugin, DescribesItselfAsAnHevcEncoder)
{
    mfxPluginParam param{};
    ASSERT_EQ(plugin.Api().GetPluginParam(plugin.This(), &param), MFX_ERR_NONE);
    EXPECT_EQ(param.Type, static_cast<mfxU32>(MFX_PLUGINTYPE_VIDEO_ENCODE));
    EXPECT_EQ(param.CodecId, static_cast<mfxU32>(MFX_CODEC_HEVC));
    // The null checks go through the raw callbacks of the adapter, which must answer with a
    // status.
    EXPECT_EQ(plugin.Api().GetPluginParam(plugin.This(), nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Api().PluginInit(plugin.This(), nullptr), MFX_ERR_NULL_PTR);
}

TEST_F(EncoderPlugin, ImportsOnlyWindowsOwnLibraries)
{
    // The fixture has already loaded the module, so this only looks it up. GetModuleHandleW adds
    // no reference, hence there is nothing to free.
    const HMODULE module = GetModuleHandleW(L"KEncH265Krn.dll");
    ASSERT_NE(module, nullptr);
    // A module handle is the address at which the image is mapped, so the relative addresses in
    // its headers become pointers by adding them to base.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(imports.VirtualAddress, 0u);
    wchar_t system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    int count = 0;
    // The import table has no stored length that is used here; a descriptor whose Name is zero
    // ends it.
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry, ++count) {
        const char* name = reinterpret_cast<const char*>(base + entry->Name);
        wchar_t path[MAX_PATH];
        // The import table holds bare file names, which do not tell where a library came from. The
        // imports were loaded along with the module, so the path of the loaded copy can be asked
        // for.
        ASSERT_NE(GetModuleFileNameW(GetModuleHandleA(name), path, MAX_PATH), 0u) << name;
        // Compares only as many characters as the system directory has, without regard to case,
        // because Windows paths may differ in case.
        EXPECT_EQ(_wcsnicmp(path, system, wcslen(system)), 0) << name << " is not a system library";
    }
    // Without this the test would pass on an import table that was read as empty.
    EXPECT_GT(count, 0);
}

struct GopCase {
    int width, height;
    mfxU16 gopPicSize, gopRefDist;
    int frames;
};

// Deriving from EncoderPlugin gives each shape a newly loaded plug-in and the check in SetUp.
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
    // After the drain there must be exactly one access unit for each frame submitted: none held
    // back, none dropped.
    ASSERT_EQ(std::ssize(stream.units), c.frames);

    const std::string expected = ExpectedTypes(c.gopPicSize, c.gopRefDist, c.frames);
    EXPECT_EQ(stream.DisplayTypes(), expected);
    // The units arrive in decoding order, which differs from display order as soon as there are B
    // pictures. The set sorts the time stamps and drops duplicates, which the checks after the
    // loop rely on.
    std::set<mfxU64> stamps;
    Bytes parameterSets;
    for (const AccessUnit& unit : stream.units) {
        stamps.insert(unit.timeStamp);
        // A caller allocates its output buffer from the size that GetVideoParam reports, so no
        // unit may be larger.
        EXPECT_LE(unit.bytes.size(), stream.bufferSize);
        const std::vector<int> types = NalTypes(unit.bytes);
        // Counts slice NAL units, so it holds as long as these shapes are encoded with one slice
        // for each picture.
        EXPECT_EQ(std::count_if(types.begin(), types.end(), [](int t) { return t < 32; }), 1)
            << "one picture per access unit";
        for (int type : {AUD, PREFIX_SEI, SUFFIX_SEI})
            EXPECT_EQ(std::count(types.begin(), types.end(), type), 0) << "NAL unit type " << type;
        if (unit.frameType & MFX_FRAMETYPE_I) {
            EXPECT_TRUE(unit.frameType & MFX_FRAMETYPE_IDR) << "every group is closed";
            // Three parameter sets and a slice. This must be fatal, because the next check reads
            // the first three types and LeadingParameterSets looks for a fourth NAL unit.
            ASSERT_GE(types.size(), 4u);
            EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 3), (std::vector<int>{VPS, SPS, PPS}));
            // The same parameters give the same bytes.
            const Bytes head = LeadingParameterSets(unit.bytes);
            // The first IDR picture provides the reference. With groups of 4 and 9 frames, the
            // sets before pictures 4 and 8 are compared with those before picture 0.
            if (parameterSets.empty())
                parameterSets = head;
            EXPECT_EQ(head, parameterSets);
        } else {
            EXPECT_EQ(std::count(types.begin(), types.end(), SPS), 0);
        }
    }
    // As many different stamps as frames, with the right first and last. For 5 frames they run
    // from 1000000 to 1012000 in steps of 3000.
    EXPECT_EQ(stamps.size(), static_cast<size_t>(c.frames));
    EXPECT_EQ(*stamps.begin(), SceneTimeStamp(0));
    EXPECT_EQ(*stamps.rbegin(), SceneTimeStamp(c.frames - 1));

    const Bytes joined = stream.Joined();
    const DecodedVideo ffmpeg = DecodeWithFfmpeg(joined);
    // A decoder may hide damage and still return a picture, so its messages must be empty too.
    EXPECT_EQ(ffmpeg.messages, "");
    EXPECT_EQ(ffmpeg.types, expected);
    const DecodedVideo libde265 = DecodeWithLibde265(joined, c.width, c.height);
    EXPECT_EQ(libde265.messages, "");
    // Fatal, since the loop below indexes both lists up to c.frames.
    ASSERT_EQ(std::ssize(ffmpeg.pictures), c.frames);
    ASSERT_EQ(std::ssize(libde265.pictures), c.frames);
    for (int i = 0; i < c.frames; ++i) {
        const Picture original = MovingPicture(c.width, c.height, i);
        // The coding is lossy, so the decoded pictures are compared for likeness with the source
        // frame and not for equality. A picture shown at the wrong place in the order is compared
        // with another moment of the moving scene.
        EXPECT_TRUE(LooksLike(ffmpeg.pictures[i], original)) << "ffmpeg, picture " << i;
        EXPECT_TRUE(LooksLike(libde265.pictures[i], original)) << "libde265, picture " << i;
    }
}

// The last group of a case may be cut short, and its final picture is then a P picture. Size 8,
// distance 3 and 12 frames give IBBPBBPP and IBBP; 9, 4 and 11 give IBBBPBBBP and IP; 4, 2 and 6
// give IBPP and IP. A group size of 1 overrides the distance of 3.
INSTANTIATE_TEST_SUITE_P(Shapes, EncoderPluginGop,
                         testing::Values(GopCase{64, 64, 0, 1, 5},     // one I picture, then P only
                                         GopCase{64, 64, 1, 3, 4},     // I pictures only
                                         GopCase{64, 64, 4, 1, 9},     // I P P P, three times
                                         GopCase{64, 64, 8, 3, 12},    // I B B P B B P P, twice
                                         GopCase{176, 144, 9, 4, 11},  // I B B B P B B B P, and again
                                         GopCase{16, 16, 4, 2, 6}));   // the smallest picture

TEST_F(EncoderPlugin, BeginsANewStreamAfterADrain)
{
    mfxVideoParam par = EncoderParams(64, 64, 0, 1);
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    EncodedStream stream;
    ASSERT_TRUE(EncodeScene(plugin, par, 0, 3, true, stream));
    // No Init lies between the two calls. The frame numbers go on from 3, so the time stamps keep
    // rising and DisplayTypes can sort both streams as one.
    ASSERT_TRUE(EncodeScene(plugin, par, 3, 3, true, stream));
    EXPECT_EQ(stream.DisplayTypes(), "IPPIPP");
    EXPECT_TRUE(DecodesToMovingPictures(stream.Joined(), 64, 64, 6));
}

TEST_F(EncoderPlugin, GivesEachPictureTypeItsQp)
{
    // Groups of 8 with distance 3 make all three picture types occur within 10 frames. The three
    // QPs differ from each other and from the default of 28, so a mix-up shows.
    mfxVideoParam par = EncoderParams(64, 64, 8, 3);
    par.mfx.QPI = 24;
    par.mfx.QPP = 30;
    par.mfx.QPB = 35;
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    EncodedStream stream;
    ASSERT_TRUE(EncodeScene(plugin, par, 0, 10, true, stream));
    const auto slices = SliceQps(stream.Joined());
    ASSERT_EQ(slices.size(), 10u);
    for (const auto& [type, qp] : slices)
        EXPECT_EQ(qp, type == 'I' ? 24 : type == 'P' ? 30 : 35) << type;
    // The loop above would also pass if no B picture had been made; this makes sure that the B
    // quantiser was really tested.
    EXPECT_EQ(std::count_if(slices.begin(), slices.end(), [](const auto& s) { return s.first == 'B'; }),
              4);  // IBBPBBPP IP
}

// One frame in flight without B pictures: each picture comes out of the call that took it.
TEST_F(EncoderPlugin, KeepsNothingBackForLowLatency)
{
    mfxVideoParam par = EncoderParams(64, 64, 0, 1);
    par.AsyncDepth = 1;
    // As the engine asks for low latency.
    mfxExtCodingOption option{};
    // An extension buffer is recognised by the id and size in its header, so both must be set
    // before it is attached.
    option.Header = {MFX_EXTBUFF_CODING_OPTION, sizeof(option)};
    option.MaxDecFrameBuffering = 1;
    mfxExtBuffer* buffers[] = {&option.Header};
    par.ExtParam = buffers;
    par.NumExtParam = 1;
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    // The extension buffer is meant for Init alone. From here on par goes only to EncodeScene.
    par.ExtParam = nullptr;
    par.NumExtParam = 0;
    EncodedStream stream;
    // Hands over a single frame without draining and expects its access unit at once. An encoder
    // that held one picture back would have no unit after the first round.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(EncodeScene(plugin, par, i, 1, false, stream));
        ASSERT_EQ(std::ssize(stream.units), i + 1);
        EXPECT_EQ(stream.units.back().timeStamp, SceneTimeStamp(i));
    }
    // Submits no frame and only drains. The check below then expects 4 pictures in all, so the
    // drain may not bring out another one.
    ASSERT_TRUE(EncodeScene(plugin, par, 4, 0, true, stream));
    EXPECT_TRUE(DecodesToMovingPictures(stream.Joined(), 64, 64, 4));
}

// Every target usage makes a stream of the same pictures; best quality and best speed make different ones.
TEST_F(EncoderPlugin, TakesEveryTargetUsage)
{
    std::set<Bytes> streams;
    // The target usages are consecutive integers from best quality up to best speed, so the loop
    // visits the ones between as well.
    for (mfxU16 usage = MFX_TARGETUSAGE_BEST_QUALITY; usage <= MFX_TARGETUSAGE_BEST_SPEED; ++usage) {
        mfxVideoParam par = EncoderParams(64, 48, 8, 3);
        par.mfx.TargetUsage = usage;
        ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE) << "target usage " << usage;
        EncodedStream stream;
        ASSERT_TRUE(EncodeScene(plugin, par, 0, 4, true, stream)) << "target usage " << usage;
        EXPECT_EQ(stream.DisplayTypes(), "IBBP") << "target usage " << usage;
        if (usage == MFX_TARGETUSAGE_BEST_QUALITY || usage == MFX_TARGETUSAGE_BEST_SPEED) {
            EXPECT_TRUE(DecodesToMovingPictures(stream.Joined(), 64, 48, 4)) << "target usage " << usage;
            streams.insert(stream.Joined());
        }
        // The encoder must be closed before the next round, because Init on an open one answers
        // MFX_ERR_UNDEFINED_BEHAVIOR.
        ASSERT_EQ(plugin.Close(), MFX_ERR_NONE);
    }
    // A set keeps equal streams once, so a size of 2 shows that the two extremes gave different
    // bytes and that the target usage has an effect.
    EXPECT_EQ(streams.size(), 2u);
}

// A surface without mapped planes is mapped through the core's frame allocator while the plug-in reads it.
TEST_F(EncoderPlugin, MapsAnUnmappedSurfaceThroughTheCore)
{
    mfxVideoParam par = EncoderParams(64, 48, 0, 1);
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    mfxVideoParam actual{};
    ASSERT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NONE);
    // BufferSizeInKB counts units of 1000 bytes, not 1024.
    Bytes buffer(actual.mfx.BufferSizeInKB * 1000u);
    Bytes stream;
    for (int i = 0; i < 3; ++i) {
        SceneSurface scene(par, i);
        // Null planes together with a memory id tell the plug-in to lock the frame through the
        // core. FakeCore takes the id as the address of a SceneSurface, so scene has to live until
        // the task is done.
        scene.surface.Data.Y = scene.surface.Data.UV = nullptr;
        scene.surface.Data.MemId = &scene;
        mfxBitstream bs{};
        bs.Data = buffer.data();
        bs.MaxLength = static_cast<mfxU32>(buffer.size());
        mfxThreadTask task = nullptr;
        // A group without B pictures is expected to give a task for each frame straight away, so
        // one output buffer serves all three rounds.
        ASSERT_EQ(plugin.Submit(nullptr, &scene.surface, &bs, &task), MFX_ERR_NONE);
        // The order matters: Submit hands out the task, Execute completes it, FreeResources
        // releases it. The output is read after that.
        ASSERT_EQ(plugin.Execute(task), MFX_TASK_DONE);
        ASSERT_EQ(plugin.FreeResources(task), MFX_ERR_NONE);
        // bs is new in each round, with offset and length zero, so the data starts at the
        // beginning of the buffer.
        stream.insert(stream.end(), buffer.begin(), buffer.begin() + bs.DataLength);
    }
    // One lock and one unlock for each of the 3 frames; a missing unlock would leave a surface
    // mapped for good.
    EXPECT_EQ(plugin.Core().locks, 3);
    EXPECT_EQ(plugin.Core().unlocks, 3);
    EXPECT_TRUE(DecodesToMovingPictures(stream, 64, 48, 3));
}

// Random combinations of the parameters that shape the stream: each opens, keeps its group of pictures and
// makes a stream that decodes.
TEST_F(EncoderPlugin, TakesAnyCombinationOfItsParameters)
{
    // random_seed() is zero unless googletest shuffles the tests, so plain runs repeat the same
    // combinations and shuffled runs try others. The trace below prints the seed.
    const unsigned seed = testing::UnitTest::GetInstance()->random_seed() + 20261229;
    std::mt19937 random(seed);
    // Both ends are included. All rounds draw from one generator, so adding, removing or moving a
    // pick changes every value drawn after it.
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution(low, high)(random);
    };
    for (int round = 0; round < 12; ++round) {
        // Even numbers from 16 to 96, and from 16 to 80 for the height: 4:2:0 chroma needs even
        // sizes, and anything below 16 is refused.
        const int width = 2 * pick(8, 48);
        const int height = 2 * pick(8, 40);
        const mfxU16 gopPicSize = static_cast<mfxU16>(pick(0, 12));
        const mfxU16 gopRefDist = static_cast<mfxU16>(pick(0, 5));
        mfxVideoParam par = EncoderParams(width, height, gopPicSize, gopRefDist);
        par.AsyncDepth = static_cast<mfxU16>(pick(0, 4));
        par.mfx.TargetUsage = static_cast<mfxU16>(pick(0, 7));
        par.mfx.NumRefFrame = static_cast<mfxU16>(pick(0, 16));
        par.mfx.NumSlice = static_cast<mfxU16>(pick(0, 3));
        const mfxU16 methods[] = {MFX_RATECONTROL_CQP, MFX_RATECONTROL_CBR, MFX_RATECONTROL_VBR};
        par.mfx.RateControlMethod = methods[pick(0, 2)];
        // In mfxInfoMFX, InitialDelayInKB, TargetKbps and MaxKbps share their storage with QPI,
        // QPP and QPB. Writing them at constant QP would overwrite the quantisers.
        if (par.mfx.RateControlMethod != MFX_RATECONTROL_CQP) {
            par.mfx.TargetKbps = static_cast<mfxU16>(pick(50, 500));
            // The peak is drawn on top of the target, so it is never below it.
            par.mfx.MaxKbps = static_cast<mfxU16>(par.mfx.TargetKbps + pick(0, 200));
            par.mfx.BufferSizeInKB = static_cast<mfxU16>(pick(0, 100));
            // Limited by the buffer size just drawn, so the initial delay never exceeds the
            // buffer. If that size is 0, the delay is 0 too.
            par.mfx.InitialDelayInKB = static_cast<mfxU16>(pick(0, par.mfx.BufferSizeInKB));
        }
        const int frames = pick(1, 14);
        SCOPED_TRACE(testing::Message()
                     << "seed " << seed << ", round " << round << ": " << width << " x " << height << ", GOP "
                     << gopPicSize << "/" << gopRefDist << ", usage " << par.mfx.TargetUsage << ", method "
                     << par.mfx.RateControlMethod << ", refs " << par.mfx.NumRefFrame << ", slices "
                     << par.mfx.NumSlice << ", async " << par.AsyncDepth << ", " << frames << " frames");
        ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
        EncodedStream stream;
        ASSERT_TRUE(EncodeScene(plugin, par, 0, frames, true, stream));
        const DecodedVideo video = DecodeWithFfmpeg(stream.Joined());
        EXPECT_EQ(video.messages, "");
        EXPECT_EQ(std::ssize(video.pictures), frames);
        // Compares what the decoder finds in the stream with the frame types that the plug-in
        // reported for its access units.
        EXPECT_EQ(video.types, stream.DisplayTypes());
        // With a rate to keep, x265 may end a group of B pictures early in a stream shorter than its
        // lookahead, which it decides while draining; at constant QP the pattern is exact.
        if (par.mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
            // A GopRefDist of 0 leaves the choice to the plug-in, which then takes 3.
            EXPECT_EQ(video.types, ExpectedTypes(gopPicSize, gopRefDist ? gopRefDist : 3, frames));
        }
        ASSERT_EQ(plugin.Close(), MFX_ERR_NONE);
    }
}

struct HeaderCase {
    mfxU16 width, height, cropX, cropY, cropW, cropH;
    mfxU16 aspectW, aspectH;
    mfxU32 rateN, rateD;
    const char* expected;  // in ffprobe's words
};

class EncoderPluginHeaders : public EncoderPlugin, public testing::WithParamInterface<HeaderCase> {};

TEST_P(EncoderPluginHeaders, CarryCropAspectAndFrameRate)
{
    const HeaderCase c = GetParam();
    // EncoderParams gets the size of the crop rectangle; the surface size and the crop offset are
    // then replaced by those of the case.
    mfxVideoParam par = EncoderParams(c.cropW, c.cropH, 4, 2);
    mfxFrameInfo& fi = par.mfx.FrameInfo;
    fi.Width = c.width;
    fi.Height = c.height;
    fi.CropX = c.cropX;
    fi.CropY = c.cropY;
    fi.AspectRatioW = c.aspectW;
    fi.AspectRatioH = c.aspectH;
    fi.FrameRateExtN = c.rateN;
    fi.FrameRateExtD = c.rateD;
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    EncodedStream stream;
    ASSERT_TRUE(EncodeScene(plugin, par, 0, 4, true, stream));
    const Bytes joined = stream.Joined();
    EXPECT_EQ(ProbeStream(joined), c.expected);
    // The scene lies at the crop rectangle of the surface, so an encoder that ignored CropX and
    // CropY would produce shifted pictures and fail here.
    EXPECT_TRUE(DecodesToMovingPictures(joined, c.cropW, c.cropH, 4));
}

// The first case has a crop rectangle away from the corner: 10 + 70 of 96 columns and 6 + 50 of 64
// rows. The second expects 20:22 in lowest terms, 10:11. The level that ffprobe prints is thirty
// times the HEVC level, so 30 stands for level 1.
INSTANTIATE_TEST_SUITE_P(
    Pictures, EncoderPluginHeaders,
    testing::Values(HeaderCase{96, 64, 10, 6, 70, 50, 4, 3, 30000, 1001,
                               "profile=Main\nwidth=70\nheight=50\nsample_aspect_ratio=4:3\nlevel=30\n"
                               "r_frame_rate=30000/1001\n"},
                    HeaderCase{64, 48, 0, 0, 64, 48, 20, 22, 25, 1,
                               "profile=Main\nwidth=64\nheight=48\nsample_aspect_ratio=10:11\nlevel=30\n"
                               "r_frame_rate=25/1\n"}));

TEST_F(EncoderPlugin, ReportsItsParameterSetsLevelAndABufferForAnyPicture)
{
    mfxVideoParam par = EncoderParams(176, 144, 8, 3);
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);

    mfxU8 vpsBytes[256], spsBytes[256], ppsBytes[256];
    mfxExtCodingOptionVPS vps{};
    vps.Header = {MFX_EXTBUFF_CODING_OPTION_VPS, sizeof(vps)};
    vps.VPSBuffer = vpsBytes;
    // The size fields work both ways: going in they give the room in the buffer, coming out the
    // number of bytes written, which the comparison below uses.
    vps.VPSBufSize = sizeof(vpsBytes);
    mfxExtCodingOptionSPSPPS spspps{};
    spspps.Header = {MFX_EXTBUFF_CODING_OPTION_SPSPPS, sizeof(spspps)};
    spspps.SPSBuffer = spsBytes;
    spspps.SPSBufSize = sizeof(spsBytes);
    spspps.PPSBuffer = ppsBytes;
    spspps.PPSBufSize = sizeof(ppsBytes);
    mfxExtBuffer* buffers[] = {&vps.Header, &spspps.Header};
    mfxVideoParam actual{};
    actual.ExtParam = buffers;
    actual.NumExtParam = 2;
    ASSERT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NONE);
    // The caller's list of extension buffers must still be attached; the plug-in fills the buffers
    // and leaves the pointer alone.
    EXPECT_EQ(actual.ExtParam, buffers);
    EXPECT_EQ(actual.mfx.CodecProfile, MFX_PROFILE_HEVC_MAIN);
    EXPECT_EQ(actual.mfx.GopPicSize, 8);
    EXPECT_EQ(actual.mfx.GopRefDist, 3);
    EXPECT_EQ(actual.mfx.IdrInterval, 1);
    EXPECT_EQ(actual.mfx.QPI, 28);
    EXPECT_EQ(actual.mfx.FrameInfo.CropW, 176);
    // A raw 4:2:0 picture takes 176 x 144 x 3 / 2 = 38016 bytes, so the reported size must be at
    // least 39 units of 1000 bytes. A multiplier of 0 counts as 1.
    EXPECT_GE(actual.mfx.BufferSizeInKB * std::max<mfxU16>(actual.mfx.BRCParamMultiplier, 1) * 1000u,
              176u * 144 * 3 / 2);

    EncodedStream stream;
    ASSERT_TRUE(EncodeScene(plugin, par, 0, 2, true, stream));
    Bytes sets(vpsBytes, vpsBytes + vps.VPSBufSize);
    sets.insert(sets.end(), spsBytes, spsBytes + spspps.SPSBufSize);
    sets.insert(sets.end(), ppsBytes, ppsBytes + spspps.PPSBufSize);
    // The sets reported before any frame was encoded must be, byte for byte, those that open the
    // stream, so a container header can be written in advance.
    EXPECT_EQ(sets, LeadingParameterSets(stream.units.at(0).bytes));
    const std::string probed = ProbeStream(stream.Joined());
    // CodecLevel is ten times the level and ffprobe prints thirty times the level, hence the
    // factor of 3: level 2 is 20 here and 60 there. The newline keeps a longer number from
    // matching.
    EXPECT_NE(probed.find("level=" + std::to_string(actual.mfx.CodecLevel * 3) + "\n"), std::string::npos)
        << probed << " for CodecLevel " << actual.mfx.CodecLevel;

    // Another encoder with the same parameters writes the same parameter sets.
    LoadedPlugin other;
    // The first plug-in is still open at this point, so this also runs two encoders side by side
    // in one process.
    ASSERT_TRUE(other.Loaded());
    ASSERT_EQ(other.Init(&par), MFX_ERR_NONE);
    EncodedStream otherStream;
    ASSERT_TRUE(EncodeScene(other, par, 0, 1, true, otherStream));
    EXPECT_EQ(LeadingParameterSets(otherStream.units.at(0).bytes), sets);

    // Four bytes cannot hold the SPS. The call must say so instead of writing past the room it was
    // given.
    spspps.SPSBufSize = 4;
    EXPECT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NOT_ENOUGH_BUFFER);
    spspps.SPSBuffer = nullptr;
    EXPECT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NULL_PTR);
}

// The bit rate of an encoded stream at 30 frames a second.
double Kbps(const EncodedStream& stream, size_t first, size_t count)
{
    size_t bytes = 0;
    for (size_t i = first; i < first + count; ++i)
        bytes += stream.units.at(i).bytes.size();
    // For example, 45 units of 625 bytes are 28125 bytes, and 28125 x 8 x 30 / 45 / 1000 is 150
    // kbit/s. count must not be zero, and a range beyond the stream makes at() throw.
    return bytes * 8.0 * 30 / count / 1000;
}

// The multiplier scales the two rates: 75 and 100 with a multiplier of 2 mean a target of 150 and
// a peak of 200 kbit/s. A multiplier of 0 counts as 1.
struct RateCase {
    mfxU16 method, targetKbps, maxKbps, multiplier;
    double expectedKbps;
};

class EncoderPluginRate : public EncoderPlugin, public testing::WithParamInterface<RateCase> {};

// The rate that the stream reaches, before and after the running encoder is given another.
TEST_P(EncoderPluginRate, FollowsTheBitRateAndItsChange)
{
    const RateCase c = GetParam();
    constexpr int FRAMES = 45;
    // Level 2, which allows 1500 kbit/s.
    mfxVideoParam par = EncoderParams(352, 288, 30, 1);
    par.mfx.RateControlMethod = c.method;
    par.mfx.TargetKbps = c.targetKbps;
    par.mfx.MaxKbps = c.maxKbps;
    par.mfx.BufferSizeInKB = 0;
    // This field shares its storage with QPI, which EncoderParams has set, so without the
    // assignment the quantiser would be taken for an initial delay.
    par.mfx.InitialDelayInKB = 0;
    par.mfx.BRCParamMultiplier = c.multiplier;
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    // As the engine does for a variable rate: up and back again before the first frame.
    mfxVideoParam changed = par;
    changed.mfx.TargetKbps += 10;
    changed.mfx.MaxKbps += 10;
    // Both calls come before any frame, so the encoder must accept a change of rate while it has
    // nothing to work on yet.
    ASSERT_EQ(plugin.Reset(&changed), MFX_ERR_NONE);
    ASSERT_EQ(plugin.Reset(&par), MFX_ERR_NONE);

    EncodedStream stream;
    ASSERT_TRUE(EncodeScene(plugin, par, 0, FRAMES, false, stream));
    mfxVideoParam actual{};
    ASSERT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NONE);
    // Shows that the second Reset restored the first rate. The products are compared, since the
    // plug-in is free to report another split between rate and multiplier.
    EXPECT_EQ(actual.mfx.TargetKbps * std::max<mfxU16>(actual.mfx.BRCParamMultiplier, 1),
              c.targetKbps * std::max<mfxU16>(c.multiplier, 1));
    // A rate beyond the stream's level is refused; four times the first, with the parameters as GetVideoParam
    // gave them, is taken.
    mfxVideoParam tooHigh = actual;
    // Divided by the multiplier so that the effective rate is 2000 kbit/s in both cases, above the
    // 1500 that the level allows.
    tooHigh.mfx.TargetKbps = tooHigh.mfx.MaxKbps = 2000 / std::max<mfxU16>(actual.mfx.BRCParamMultiplier, 1);
    EXPECT_EQ(plugin.Reset(&tooHigh), MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
    // Four times 150 is 600 kbit/s, which stays within the level.
    actual.mfx.TargetKbps *= 4;
    actual.mfx.MaxKbps *= 4;
    ASSERT_EQ(plugin.Reset(&actual), MFX_ERR_NONE);
    // The encoder was not drained, so it may still hold some of the first 45 frames. Only the
    // units that are already out are certain to have been encoded at the first rate.
    const size_t before = stream.units.size();
    ASSERT_TRUE(EncodeScene(plugin, par, FRAMES, FRAMES, true, stream));
    ASSERT_EQ(stream.units.size(), 2u * FRAMES);

    const double first = Kbps(stream, 5, before - 5);
    const double second = Kbps(stream, FRAMES + 15, FRAMES - 15);
    // For 150 kbit/s the accepted range is 90 to 210.
    EXPECT_GT(first, 0.6 * c.expectedKbps);
    EXPECT_LT(first, 1.4 * c.expectedKbps);
    // The average rate converges slowly after the change; that it moved well towards it is enough.
    EXPECT_GT(second, 1.6 * first);
    // 1.4 times the new rate of 600, which is 840 kbit/s.
    EXPECT_LT(second, 1.4 * 4 * c.expectedKbps);
    EXPECT_TRUE(DecodesToMovingPictures(stream.Joined(), 352, 288, 2 * FRAMES, 25));
}

INSTANTIATE_TEST_SUITE_P(Methods, EncoderPluginRate,
                         testing::Values(RateCase{MFX_RATECONTROL_CBR, 150, 0, 0, 150},
                                         RateCase{MFX_RATECONTROL_VBR, 75, 100, 2, 150}));

// A variable rate whose peak lies far above its target meets the target from the first seconds on, as it does
// later, in a scene that is hard to compress: the buffer that the peak allows is no credit to spend at the
// start.
TEST_F(EncoderPlugin, MeetsAVariableTargetFromTheStart)
{
    // Ten seconds at 30 frames a second.
    constexpr int WINDOW = 10 * 30;
    mfxVideoParam par = EncoderParams(640, 352, 24, 2);
    par.AsyncDepth = 4;
    par.mfx.TargetUsage = MFX_TARGETUSAGE_BALANCED;
    par.mfx.RateControlMethod = MFX_RATECONTROL_VBR;
    par.mfx.TargetKbps = 2000;
    par.mfx.MaxKbps = 6000;
    par.mfx.BufferSizeInKB = 0;
    par.mfx.InitialDelayInKB = 0;
    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    EncodedStream stream;
    // With a noise share of 1.0 every luma sample is random, so prediction gains nothing and the
    // rate control alone keeps the size down.
    ASSERT_TRUE(EncodeScene(plugin, par, 0, 2 * WINDOW, true, stream, 1.0));
    ASSERT_EQ(stream.units.size(), 2u * WINDOW);
    // Measures the first and the second ten seconds separately. Each must lie between 1800 and
    // 2200 kbit/s; an average over both could hide an overspent start.
    for (size_t first : {size_t{0}, size_t{WINDOW}}) {
        const double kbps = Kbps(stream, first, WINDOW);
        EXPECT_GT(kbps, 0.9 * par.mfx.TargetKbps) << "from frame " << first;
        EXPECT_LT(kbps, 1.1 * par.mfx.TargetKbps) << "from frame " << first;
    }
}

// Query and Init treat missing values differently. To Query a zero means that the field is not
// specified, which is no error, while Init needs the value and refuses.
struct BadParam {
    const char* what;
    // A plain function pointer, so the lambdas in the cases cannot capture anything.
    void (*change)(mfxVideoParam&);
    mfxStatus query;  // Init always answers MFX_ERR_INVALID_VIDEO_PARAM
};

class EncoderPluginBadParam : public EncoderPlugin, public testing::WithParamInterface<BadParam> {};

TEST_P(EncoderPluginBadParam, IsRefusedAtInitAndQuery)
{
    mfxVideoParam par = EncoderParams(64, 64, 4, 2);
    GetParam().change(par);
    // A separate output keeps Query from correcting par, which must reach Init with its bad value.
    mfxVideoParam out{};
    EXPECT_EQ(plugin.Query(&par, &out), GetParam().query);
    EXPECT_EQ(plugin.Init(&par), MFX_ERR_INVALID_VIDEO_PARAM);
    mfxVideoParam actual{};
    // A refused Init must leave the plug-in as if it had never been called.
    EXPECT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NOT_INITIALIZED);
}

// All cases start from a valid 64 x 64 picture. Width 72 is no multiple of 16; a CropX of 8 makes
// the crop end at column 72 of 64; 14 is below the smallest size of 16. The last three leave a
// needed value at zero, so Query lets them pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderPluginBadParam,
    testing::Values(
        BadParam{"AVC", [](mfxVideoParam& p) { p.mfx.CodecId = MFX_CODEC_AVC; }, MFX_ERR_UNSUPPORTED},
        BadParam{"Main 10", [](mfxVideoParam& p) { p.mfx.CodecProfile = MFX_PROFILE_HEVC_MAIN10; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"YUY2", [](mfxVideoParam& p) { p.mfx.FrameInfo.FourCC = MFX_FOURCC_YUY2; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"10 bits", [](mfxVideoParam& p) { p.mfx.FrameInfo.BitDepthLuma = 10; }, MFX_ERR_UNSUPPORTED},
        BadParam{"fields", [](mfxVideoParam& p) { p.mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_FIELD_TFF; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"width 72", [](mfxVideoParam& p) { p.mfx.FrameInfo.Width = 72; }, MFX_ERR_UNSUPPORTED},
        BadParam{"crop beyond the frame", [](mfxVideoParam& p) { p.mfx.FrameInfo.CropX = 8; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"14 wide", [](mfxVideoParam& p) { p.mfx.FrameInfo.CropW = 14; }, MFX_ERR_UNSUPPORTED},
        BadParam{"14 high", [](mfxVideoParam& p) { p.mfx.FrameInfo.CropH = 14; }, MFX_ERR_UNSUPPORTED},
        BadParam{"aspect without height", [](mfxVideoParam& p) { p.mfx.FrameInfo.AspectRatioW = 1; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"video memory", [](mfxVideoParam& p) { p.IOPattern = MFX_IOPATTERN_IN_VIDEO_MEMORY; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"average variable rate",
                 [](mfxVideoParam& p) { p.mfx.RateControlMethod = MFX_RATECONTROL_AVBR; },
                 MFX_ERR_UNSUPPORTED},
        BadParam{"no width", [](mfxVideoParam& p) { p.mfx.FrameInfo.Width = 0; }, MFX_ERR_NONE},
        BadParam{"no frame rate",
                 [](mfxVideoParam& p) { p.mfx.FrameInfo.FrameRateExtN = p.mfx.FrameInfo.FrameRateExtD = 0; },
                 MFX_ERR_NONE},
        BadParam{"constant rate without a rate",
                 [](mfxVideoParam& p) {
                     p.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
                     // TargetKbps shares its storage with QPP, so it still holds the quantiser
                     // from EncoderParams until it is cleared here.
                     p.mfx.TargetKbps = 0;
                 },
                 MFX_ERR_NONE}));

TEST_F(EncoderPlugin, QueryCorrectsWhatItCan)
{
    mfxVideoParam par = EncoderParams(64, 64, 4, 30);
    par.mfx.QPI = 60;
    par.mfx.FrameInfo.CropW = 61;
    par.mfx.IdrInterval = 3;  // every I picture is an IDR picture
    mfxExtCodingOption option{};
    option.Header = {MFX_EXTBUFF_CODING_OPTION, sizeof(option)};
    option.AUDelimiter = MFX_CODINGOPTION_ON;
    mfxExtBuffer* buffers[] = {&option.Header};
    par.ExtParam = buffers;
    par.NumExtParam = 1;
    // Input and output are the same structure, so Query must correct in place without losing
    // values it has yet to read. The warning says that something was changed.
    ASSERT_EQ(plugin.Query(&par, &par), MFX_WRN_INCOMPATIBLE_VIDEO_PARAM);
    // x265 allows at most 16 B pictures in a row, which makes 17 the largest distance.
    EXPECT_EQ(par.mfx.GopRefDist, 17);
    // 51 is the highest QP for 8-bit video, and an odd crop width is rounded down to an even one,
    // here from 61 to 60.
    EXPECT_EQ(par.mfx.QPI, 51);
    EXPECT_EQ(par.mfx.FrameInfo.CropW, 60);
    EXPECT_EQ(par.mfx.IdrInterval, 1);
    EXPECT_EQ(option.AUDelimiter, MFX_CODINGOPTION_OFF);
    // The corrected parameters must be acceptable as they are, so a second Query changes nothing
    // and gives no warning.
    EXPECT_EQ(plugin.Query(&par, &par), MFX_ERR_NONE);

    mfxVideoParam configurable{};
    // Without an input, Query marks the fields that a caller may set with a nonzero value.
    // IdrInterval stays 0 because its value is fixed.
    ASSERT_EQ(plugin.Query(nullptr, &configurable), MFX_ERR_NONE);
    EXPECT_EQ(configurable.mfx.GopPicSize, 1);
    EXPECT_EQ(configurable.mfx.FrameInfo.CropW, 1);
    EXPECT_EQ(configurable.mfx.IdrInterval, 0);
    EXPECT_EQ(plugin.Query(&par, nullptr), MFX_ERR_NULL_PTR);
    // NumExtParam is still 1, so the structure now promises a buffer that its null list cannot
    // provide.
    par.ExtParam = nullptr;
    EXPECT_EQ(plugin.Query(&par, &configurable), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Init(&par), MFX_ERR_NULL_PTR);
}

TEST_F(EncoderPlugin, AsksForSystemMemorySurfaces)
{
    mfxVideoParam par = EncoderParams(64, 48, 4, 2);
    mfxFrameAllocRequest request{};
    ASSERT_EQ(plugin.Codec().QueryIOSurf(plugin.This(), &par, &request, nullptr), MFX_ERR_NONE);
    EXPECT_GE(request.NumFrameMin, 1);
    EXPECT_GE(request.NumFrameSuggested, request.NumFrameMin);
    EXPECT_TRUE(request.Type & MFX_MEMTYPE_FROM_ENCODE);
    EXPECT_TRUE(request.Type & MFX_MEMTYPE_SYSTEM_MEMORY);
    // The frame description must come back unchanged, byte for byte, since the caller allocates
    // its surfaces from it.
    EXPECT_EQ(std::memcmp(&request.Info, &par.mfx.FrameInfo, sizeof(request.Info)), 0);
    EXPECT_EQ(plugin.Codec().QueryIOSurf(plugin.This(), nullptr, &request, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Codec().QueryIOSurf(plugin.This(), &par, nullptr, nullptr), MFX_ERR_NULL_PTR);
    par.mfx.CodecId = MFX_CODEC_AVC;
    // QueryIOSurf answers an unsupported codec as Init does, not with the MFX_ERR_UNSUPPORTED that
    // Query gives.
    EXPECT_EQ(plugin.Codec().QueryIOSurf(plugin.This(), &par, &request, nullptr),
              MFX_ERR_INVALID_VIDEO_PARAM);
}

// Calls in the wrong state, null pointers and unusable buffers get a status, and the encoder goes on.
TEST_F(EncoderPlugin, AnswersMisuseWithAStatus)
{
    mfxVideoParam par = EncoderParams(64, 64, 4, 2);
    mfxVideoParam actual{};
    Bytes buffer(200000);
    mfxBitstream bs{};
    bs.Data = buffer.data();
    bs.MaxLength = static_cast<mfxU32>(buffer.size());
    mfxThreadTask task = nullptr;
    SceneSurface scene(par, 0);

    // This first group of calls runs before Init, so the plug-in has no encoder yet.
    EXPECT_EQ(plugin.Submit(nullptr, &scene.surface, &bs, &task), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(plugin.GetVideoParam(&actual), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(plugin.Reset(&par), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(plugin.Close(), MFX_ERR_NOT_INITIALIZED);
    EXPECT_EQ(plugin.Init(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Execute(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.FreeResources(nullptr), MFX_ERR_NULL_PTR);

    ASSERT_EQ(plugin.Init(&par), MFX_ERR_NONE);
    EXPECT_EQ(plugin.Init(&par), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(plugin.Reset(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.GetVideoParam(nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Submit(nullptr, &scene.surface, nullptr, &task), MFX_ERR_NULL_PTR);
    EXPECT_EQ(plugin.Submit(nullptr, &scene.surface, &bs, nullptr), MFX_ERR_NULL_PTR);
    int unknown = 0;
    // The pointer is valid memory but no task of this plug-in. It has to be told apart from the
    // plug-in's own tasks, not used as one.
    EXPECT_EQ(plugin.Execute(&unknown), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(plugin.FreeResources(&unknown), MFX_ERR_UNDEFINED_BEHAVIOR);

    mfxBitstream broken = bs;
    broken.Data = nullptr;
    EXPECT_EQ(plugin.Submit(nullptr, &scene.surface, &broken, &task), MFX_ERR_NULL_PTR);
    broken = bs;
    // Too small for the largest picture that may come, so Submit refuses at once instead of
    // failing after the picture has been encoded.
    broken.MaxLength = 1000;
    EXPECT_EQ(plugin.Submit(nullptr, &scene.surface, &broken, &task), MFX_ERR_NOT_ENOUGH_BUFFER);
    broken = bs;
    // One byte past the end. The room left would be MaxLength - DataOffset, which wraps to a huge
    // number in unsigned arithmetic.
    broken.DataOffset = bs.MaxLength + 1;
    EXPECT_EQ(plugin.Submit(nullptr, &scene.surface, &broken, &task), MFX_ERR_UNDEFINED_BEHAVIOR);
    SceneSurface empty(par, 0);
    empty.surface.Data.Y = nullptr;
    EXPECT_EQ(plugin.Submit(nullptr, &empty.surface, &bs, &task), MFX_ERR_NULL_PTR);
    SceneSurface narrow(par, 0);
    // A row of 64 samples does not fit into a pitch of 32 bytes.
    narrow.surface.Data.Pitch = 32;
    EXPECT_EQ(plugin.Submit(nullptr, &narrow.surface, &bs, &task), MFX_ERR_UNDEFINED_BEHAVIOR);
    SceneSurface small(par, 0);
    // The surface is now lower than the 64 rows that the encoder was initialised with.
    small.surface.Info.Height = 32;
    EXPECT_EQ(plugin.Submit(nullptr, &small.surface, &bs, &task), MFX_ERR_INVALID_VIDEO_PARAM);

    // None of that disturbed the encoder; while it runs only the rate may change.
    EncodedStream stream;
    // Not drained, so the Reset calls below meet an encoder in the middle of its stream.
    ASSERT_TRUE(EncodeScene(plugin, par, 0, 3, false, stream));
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not stand in one list.
    for (auto change :
         {+[](mfxVideoParam& p) { p.mfx.FrameInfo.CropW = 48; },
          +[](mfxVideoParam& p) { p.mfx.GopRefDist = 1; }, +[](mfxVideoParam& p) { p.mfx.QPP = 30; }}) {
        mfxVideoParam other = par;
        change(other);
        EXPECT_EQ(plugin.Reset(&other), MFX_ERR_INCOMPATIBLE_VIDEO_PARAM);
    }
    // Goes on at frame 3 in the same stream. Decoding all 6 pictures shows that the refused calls
    // neither lost nor added a frame.
    ASSERT_TRUE(EncodeScene(plugin, par, 3, 3, true, stream));
    EXPECT_TRUE(DecodesToMovingPictures(stream.Joined(), 64, 64, 6));
    EXPECT_EQ(plugin.Close(), MFX_ERR_NONE);
    EXPECT_EQ(plugin.Close(), MFX_ERR_NOT_INITIALIZED);
}

// What the process writes to its standard output and error while this lives.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        // Text still waiting in the stdio buffers belongs to the real console and must leave
        // before the descriptors are switched.
        std::fflush(nullptr);
        m_File = _wopen(m_Folder.Path("console.txt").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, 0600);
        // Keeps duplicates of the real output and error so that Restore can put them back. A
        // negative m_Output also means that there is nothing to restore.
        m_Output = _dup(1);
        m_Error = _dup(2);
        _dup2(m_File, 1);
        _dup2(m_File, 2);
    }
    ~ConsoleCapture() { Restore(); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    bool Opened() const { return m_File >= 0; }
    // Ends the capture and returns what was written.
    std::string Printed()
    {
        // Restoring first flushes the buffers and closes the file, so the read sees everything
        // that was printed.
        Restore();
        const Bytes printed = m_Folder.Read("console.txt");
        return std::string(printed.begin(), printed.end());
    }

private:
    void Restore()
    {
        // Makes a second call harmless: after Printed has restored the console, the destructor
        // comes here again.
        if (m_Output < 0)
            return;
        // What is still buffered was printed during the capture, so it must go to the file before
        // descriptor 1 points elsewhere.
        std::fflush(nullptr);
        _dup2(m_Output, 1);
        _dup2(m_Error, 2);
        _close(m_Output);
        _close(m_Error);
        _close(m_File);
        m_Output = -1;
    }

    // Members are destroyed after the destructor body, so the file in this folder is closed before
    // the folder object goes.
    const ScratchFolder m_Folder;
    int m_File = -1, m_Output = -1, m_Error = -1;
};

TEST_F(EncoderPlugin, PrintsNothing)
{
    ConsoleCapture console;
    ASSERT_TRUE(console.Opened());
    mfxVideoParam bad = EncoderParams(64, 64, 4, 2);
    // A width that Init refuses, so the error path is covered as well as a normal run.
    bad.mfx.FrameInfo.CropW = 14;
    plugin.Init(&bad);
    mfxVideoParam par = EncoderParams(64, 64, 4, 2);
    plugin.Init(&par);
    EncodedStream stream;
    // The results of Init are not checked here; if the second one failed, encoding would fail too
    // and show in this flag.
    const bool encoded = EncodeScene(plugin, par, 0, 5, true, stream);
    plugin.Close();
    EXPECT_TRUE(encoded);
    EXPECT_EQ(console.Printed(), "");
}

#if !defined(_WIN64)
// leftMiB is the address space, in MiB, that the squeeze leaves to the process.
struct SqueezeCase {
    int width, height;
    mfxU16 targetUsage;
    size_t leftMiB;
};

class EncoderPluginSqueezed : public EncoderPlugin, public testing::WithParamInterface<SqueezeCase> {};

// With little of a 32-bit address space left, an encoder of a large picture is refused, fails a call with
// MFX_ERR_MEMORY_ALLOC or encodes its stream in full; the process lives on, and x265 prints nothing. The
// stream is long enough for x265 to hold all it ever holds.
TEST_P(EncoderPluginSqueezed, FailsACallOrEncodesInFull)
{
    const SqueezeCase c = GetParam();
    constexpr int FRAMES = 16;
    mfxVideoParam par = EncoderParams(c.width, c.height, 30, 2);
    par.mfx.TargetUsage = c.targetUsage;
    par.mfx.RateControlMethod = MFX_RATECONTROL_CBR;
    par.mfx.TargetKbps = par.mfx.MaxKbps = 20000;
    // All source pictures are made before the squeeze, so they do not use up the little space that
    // is left for the encoder. At 3840 x 2160 the 16 of them take about 190 MiB.
    std::vector<std::unique_ptr<SceneSurface>> scenes;
    for (int i = 0; i < FRAMES; ++i)
        scenes.push_back(std::make_unique<SceneSurface>(par, i));
    ConsoleCapture console;
    ASSERT_TRUE(console.Opened());
    mfxStatus failure = MFX_ERR_NONE;
    size_t units = 0;
    {
        // The enclosing block ends the squeeze before the results are read and reported, which
        // needs memory of its own.
        const AddressSpaceSqueeze squeeze(c.leftMiB << 20);
        failure = plugin.Init(&par);
        // If Init fails this stays zero, so the size is 0, the buffer is empty and the loop does
        // not run.
        mfxVideoParam actual{};
        if (failure == MFX_ERR_NONE)
            failure = plugin.GetVideoParam(&actual);
        const mfxU32 size =
            actual.mfx.BufferSizeInKB * std::max<mfxU16>(actual.mfx.BRCParamMultiplier, 1) * 1000;
        Bytes buffer(failure == MFX_ERR_NONE ? size : 0);
        // 16 calls with a frame and up to 32 without one. The drain normally ends the loop
        // earlier; the bound stops it if the encoder never reports its end.
        for (int i = 0; failure == MFX_ERR_NONE && i < 2 * FRAMES + 16; ++i) {
            mfxBitstream bs{};
            bs.Data = buffer.data();
            bs.MaxLength = size;
            mfxThreadTask task = nullptr;
            mfxFrameSurface1* surface = i < FRAMES ? &scenes[i]->surface : nullptr;
            const mfxStatus sts = plugin.Submit(nullptr, surface, &bs, &task);
            // MFX_ERR_MORE_DATA has two meanings. In answer to a null surface it says that the
            // encoder is drained; in answer to a frame, that the frame was taken but no picture is
            // ready yet.
            if (sts == MFX_ERR_MORE_DATA && !surface)
                break;
            if (sts == MFX_ERR_MORE_DATA)
                continue;
            if (sts != MFX_ERR_NONE) {
                failure = sts;
                break;
            }
            // Shortage of memory may show in Init, GetVideoParam or Submit. Once a task has been
            // handed out, it has to complete.
            ASSERT_EQ(plugin.Execute(task), MFX_TASK_DONE);
            ASSERT_EQ(plugin.FreeResources(task), MFX_ERR_NONE);
            ++units;
        }
        // The result is ignored, because after a failed Init there is no encoder to close.
        plugin.Close();
    }
    EXPECT_EQ(console.Printed(), "");
    // Both outcomes pass, so the log is the place to see which one a size and limit led to.
    std::printf("%d x %d with %zu MiB left: %zu access units, then %d\n", c.width, c.height, c.leftMiB, units,
                failure);
    // Without a failure every frame must have come out; a stream that is cut short without an
    // error status does not pass.
    if (failure == MFX_ERR_NONE)
        EXPECT_EQ(units, static_cast<size_t>(FRAMES));
    else
        EXPECT_EQ(failure, MFX_ERR_MEMORY_ALLOC);
}

// The cases name no expected outcome, so a change in how much memory the encoder needs does not
// call for new values here.
INSTANTIATE_TEST_SUITE_P(Sizes, EncoderPluginSqueezed,
                         testing::Values(SqueezeCase{1920, 1080, MFX_TARGETUSAGE_BALANCED, 100},
                                         SqueezeCase{1920, 1080, MFX_TARGETUSAGE_BALANCED, 250},
                                         SqueezeCase{1920, 1080, MFX_TARGETUSAGE_BALANCED, 400},
                                         SqueezeCase{1920, 1080, MFX_TARGETUSAGE_BEST_QUALITY, 600},
                                         SqueezeCase{1920, 1080, MFX_TARGETUSAGE_BALANCED, 1024},
                                         SqueezeCase{3840, 2160, MFX_TARGETUSAGE_BALANCED, 100},
                                         SqueezeCase{3840, 2160, MFX_TARGETUSAGE_BALANCED, 400},
                                         SqueezeCase{3840, 2160, MFX_TARGETUSAGE_BALANCED, 1024}));
#endif

}  // namespace
