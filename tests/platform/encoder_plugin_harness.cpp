#include "tests/platform/encoder_plugin_harness.h"

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

namespace {

using CreatePlugin = MFXEncoderPlugin* (*)();

}  // namespace

FakeCore::FakeCore()
{
    api.pthis = this;
    api.IncreaseReference = [](mfxHDL self, mfxFrameData* data) MFX_CDECL -> mfxStatus {
        ++data->Locked;
        ++static_cast<FakeCore*>(self)->increases;
        return MFX_ERR_NONE;
    };
    api.DecreaseReference = [](mfxHDL self, mfxFrameData* data) MFX_CDECL -> mfxStatus {
        if (!data->Locked)
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        --data->Locked;
        ++static_cast<FakeCore*>(self)->decreases;
        return MFX_ERR_NONE;
    };
    api.FrameAllocator.pthis = this;
    api.FrameAllocator.Lock = [](mfxHDL self, mfxMemId id, mfxFrameData* data) MFX_CDECL -> mfxStatus {
        SceneSurface& scene = *static_cast<SceneSurface*>(id);
        data->Y = scene.pixels.data();
        data->UV = data->Y + scene.surface.Info.Width * scene.surface.Info.Height;
        ++static_cast<FakeCore*>(self)->locks;
        return MFX_ERR_NONE;
    };
    api.FrameAllocator.Unlock = [](mfxHDL self, mfxMemId, mfxFrameData* data) MFX_CDECL -> mfxStatus {
        data->Y = data->UV = nullptr;
        ++static_cast<FakeCore*>(self)->unlocks;
        return MFX_ERR_NONE;
    };
    api.GetCoreParam = [](mfxHDL, mfxCoreParam*) MFX_CDECL -> mfxStatus { return MFX_ERR_UNSUPPORTED; };
    api.GetHandle = [](mfxHDL, mfxHandleType, mfxHDL*) MFX_CDECL -> mfxStatus { return MFX_ERR_UNSUPPORTED; };
}

LoadedPlugin::LoadedPlugin()
{
    m_module = LoadLibraryW(L"KEncH265Krn.dll");
    if (!m_module)
        return;
    const auto create = reinterpret_cast<CreatePlugin>(
        reinterpret_cast<void*>(GetProcAddress(m_module, "mfxCreateEncoderPlugin")));
    m_plugin = create ? create() : nullptr;
    if (!m_plugin)
        return;
    m_adapter = std::make_unique<MFXPluginAdapter<MFXEncoderPlugin>>(m_plugin);
    m_api = *m_adapter;
    if (m_api.PluginInit(m_api.pthis, &m_core.api) != MFX_ERR_NONE)
        ADD_FAILURE() << "PluginInit failed";
}

LoadedPlugin::~LoadedPlugin()
{
    if (m_plugin) {
        m_api.PluginClose(m_api.pthis);
        m_plugin->Release();
    }
    if (m_module)
        FreeLibrary(m_module);
}

mfxVideoParam EncoderParams(int width, int height, mfxU16 gopPicSize, mfxU16 gopRefDist, mfxU16 qp)
{
    mfxVideoParam par{};
    par.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;
    par.AsyncDepth = 1;
    mfxInfoMFX& mfx = par.mfx;
    mfx.CodecId = MFX_CODEC_HEVC;
    mfx.CodecProfile = MFX_PROFILE_HEVC_MAIN;
    mfx.TargetUsage = MFX_TARGETUSAGE_BEST_SPEED;
    mfx.GopPicSize = gopPicSize;
    mfx.GopRefDist = gopRefDist;
    mfx.RateControlMethod = MFX_RATECONTROL_CQP;
    mfx.QPI = mfx.QPP = mfx.QPB = qp;
    mfxFrameInfo& fi = mfx.FrameInfo;
    fi.FourCC = MFX_FOURCC_NV12;
    fi.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    fi.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    fi.Width = static_cast<mfxU16>((width + 15) & ~15);
    fi.Height = static_cast<mfxU16>((height + 15) & ~15);
    fi.CropW = static_cast<mfxU16>(width);
    fi.CropH = static_cast<mfxU16>(height);
    fi.FrameRateExtN = 30;
    fi.FrameRateExtD = 1;
    return par;
}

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

Bytes EncodedStream::Joined() const
{
    Bytes joined;
    for (const AccessUnit& unit : units)
        joined.insert(joined.end(), unit.bytes.begin(), unit.bytes.end());
    return joined;
}

std::string EncodedStream::DisplayTypes() const
{
    std::map<mfxU64, char> byTime;
    for (const AccessUnit& unit : units) {
        const char type = (unit.frameType & MFX_FRAMETYPE_I)   ? 'I'
                          : (unit.frameType & MFX_FRAMETYPE_P) ? 'P'
                                                               : 'B';
        byTime[unit.timeStamp] = type;
    }
    std::string types;
    for (const auto& [time, type] : byTime)
        types += type;
    return types;
}

SceneSurface::SceneSurface(const mfxVideoParam& par, int index, double noise)
{
    const mfxFrameInfo& fi = par.mfx.FrameInfo;
    Picture picture = MovingPicture(fi.CropW, fi.CropH, index);
    std::mt19937 random(static_cast<unsigned>(index));
    std::uniform_real_distribution<double> share(0, 1);
    for (uint8_t& sample : picture.y) {
        if (share(random) < noise)
            sample = static_cast<uint8_t>(random());
    }
    pixels = Pack(picture, Layout::NV12, {fi.Width, fi.Height, fi.CropX, fi.CropY});
    surface.Info = fi;
    surface.Data.Y = pixels.data();
    surface.Data.UV = pixels.data() + fi.Width * fi.Height;
    surface.Data.Pitch = fi.Width;
    surface.Data.TimeStamp = SceneTimeStamp(index);
    surface.Data.FrameOrder = index;
}

namespace {

// One submission and, when it makes a task, its execution, as the runtime would do it.
testing::AssertionResult SubmitOne(LoadedPlugin& plugin, mfxFrameSurface1* surface, EncodedStream& stream,
                                   bool& more)
{
    Bytes buffer(stream.bufferSize);
    mfxBitstream bs{};
    bs.Data = buffer.data();
    bs.MaxLength = stream.bufferSize;
    mfxThreadTask task = reinterpret_cast<mfxThreadTask>(1);
    const mfxStatus sts = plugin.Submit(nullptr, surface, &bs, &task);
    if (surface && surface->Data.Locked != 0)
        return testing::AssertionFailure() << "the surface stays locked after the submission";
    if (sts == MFX_ERR_MORE_DATA) {
        more = true;
        if (task)
            return testing::AssertionFailure() << "a task with MFX_ERR_MORE_DATA";
        return testing::AssertionSuccess();
    }
    more = false;
    if (sts != MFX_ERR_NONE || !task)
        return testing::AssertionFailure() << "EncodeFrameSubmit returned " << sts;
    if (const mfxStatus executed = plugin.Execute(task); executed != MFX_TASK_DONE)
        return testing::AssertionFailure() << "Execute returned " << executed;
    if (const mfxStatus freed = plugin.FreeResources(task); freed != MFX_ERR_NONE)
        return testing::AssertionFailure() << "FreeResources returned " << freed;
    if (bs.DataLength == 0 || bs.DataOffset != 0)
        return testing::AssertionFailure() << "an empty access unit";
    stream.units.push_back(
        {Bytes(buffer.begin(), buffer.begin() + bs.DataLength), bs.FrameType, bs.TimeStamp});
    return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult EncodeScene(LoadedPlugin& plugin, const mfxVideoParam& par, int first, int count,
                                     bool drain, EncodedStream& stream, double noise)
{
    mfxVideoParam actual{};
    if (const mfxStatus sts = plugin.GetVideoParam(&actual); sts != MFX_ERR_NONE)
        return testing::AssertionFailure() << "GetVideoParam returned " << sts;
    stream.bufferSize = actual.mfx.BufferSizeInKB * std::max<mfxU16>(actual.mfx.BRCParamMultiplier, 1) * 1000;
    bool more = false;
    for (int i = first; i < first + count; ++i) {
        SceneSurface scene(par, i, noise);
        if (testing::AssertionResult result = SubmitOne(plugin, &scene.surface, stream, more); !result)
            return result << " at frame " << i;
    }
    for (more = false; drain && !more;) {
        if (testing::AssertionResult result = SubmitOne(plugin, nullptr, stream, more); !result)
            return result << " while draining";
    }
    return testing::AssertionSuccess();
}

std::vector<int> NalTypes(std::span<const uint8_t> stream)
{
    std::vector<int> types;
    for (size_t i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            types.push_back((stream[i + 3] >> 1) & 0x3F);
            i += 2;
        }
    }
    return types;
}

DecodedVideo DecodeWithLibde265(std::span<const uint8_t> stream, int width, int height)
{
    const ScratchFolder folder;
    folder.Write("in.h265", stream);
    const ProgramResult result = folder.Run("libde265-dec265 -q -o out.yuv in.h265");
    DecodedVideo video;
    // Everything but the closing count of frames is a complaint.
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("nFrames decoded:"))
            video.messages += line + "\n";
    }
    if (result.exitStatus != 0)
        video.messages += "exit status " + std::to_string(result.exitStatus);
    video.pictures = SplitI420(folder.Read("out.yuv"), width, height);
    return video;
}

std::vector<std::pair<char, int>> SliceQps(std::span<const uint8_t> stream)
{
    const ScratchFolder folder;
    folder.Write("in.h265", stream);
    std::istringstream lines(folder.Run("libde265-dec265 -q -d in.h265").output);
    std::vector<std::pair<char, int>> slices;
    int initialQp = 26;
    char type = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':', line.find(':') + 1);
        if (colon == std::string::npos)
            continue;
        const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        if (line.find("pic_init_qp ") != std::string::npos)
            initialQp = std::stoi(value);
        else if (line.find("slice_type ") != std::string::npos)
            type = value[0];
        else if (line.find("slice_qp_delta ") != std::string::npos)
            slices.emplace_back(type, initialQp + std::stoi(value));
    }
    return slices;
}

std::string ProbeStream(std::span<const uint8_t> stream)
{
    const ScratchFolder folder;
    folder.Write("in.h265", stream);
    return folder
        .Run(
            "ffprobe -v error -f hevc -select_streams v:0 -show_entries "
            "stream=width,height,profile,level,sample_aspect_ratio,r_frame_rate -of "
            "default=noprint_wrappers=1 "
            "in.h265")
        .output;
}
