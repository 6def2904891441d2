// Drives the encoder plug-in module the way the SDK runtime does: through the plug-in adapter's C callbacks,
// with a core of our own, running each task at once on the calling thread.
#pragma once

#include <windows.h>

#include <cstddef>

#include <mfxplugin++.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/video.h"

// The runtime's side of the plug-in: counts the surface references that the plug-in takes, and maps frames
// whose memory id is the address of a SceneSurface, counting the locks.
struct FakeCore {
    FakeCore();
    mfxCoreInterface api{};
    int increases = 0;
    int decreases = 0;
    int locks = 0;
    int unlocks = 0;
};

// KEncH265Krn.dll loaded, its plug-in created, wrapped and initialised with a FakeCore.
class LoadedPlugin {
public:
    LoadedPlugin();
    ~LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    bool Loaded() const { return m_plugin != nullptr; }
    mfxPlugin& Api() { return m_api; }
    mfxVideoCodecPlugin& Codec() { return *m_api.Video; }
    mfxHDL This() { return m_api.pthis; }
    FakeCore& Core() { return m_core; }

    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out) { return Codec().Query(This(), in, out); }
    mfxStatus Init(mfxVideoParam* par) { return Codec().Init(This(), par); }
    mfxStatus Reset(mfxVideoParam* par) { return Codec().Reset(This(), par); }
    mfxStatus Close() { return Codec().Close(This()); }
    mfxStatus GetVideoParam(mfxVideoParam* par) { return Codec().GetVideoParam(This(), par); }
    mfxStatus Submit(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, mfxBitstream* bs, mfxThreadTask* task)
    {
        return Codec().EncodeFrameSubmit(This(), ctrl, surface, bs, task);
    }
    mfxStatus Execute(mfxThreadTask task) { return m_api.Execute(This(), task, 0, 0); }
    mfxStatus FreeResources(mfxThreadTask task) { return m_api.FreeResources(This(), task, MFX_ERR_NONE); }

private:
    HMODULE m_module = nullptr;
    MFXEncoderPlugin* m_plugin = nullptr;
    std::unique_ptr<MFXPluginAdapter<MFXEncoderPlugin>> m_adapter;
    mfxPlugin m_api{};
    FakeCore m_core;
};

// Constant QP for a picture of width x height (the crop rectangle) in a surface of the next multiples of 16.
mfxVideoParam EncoderParams(int width, int height, mfxU16 gopPicSize, mfxU16 gopRefDist, mfxU16 qp = 28);

struct AccessUnit {
    Bytes bytes;
    mfxU16 frameType = 0;
    mfxU64 timeStamp = 0;
};

struct EncodedStream {
    std::vector<AccessUnit> units;  // in decoding order
    mfxU32 bufferSize = 0;          // bytes, from GetVideoParam

    Bytes Joined() const;
    // 'I', 'P' or 'B' for each picture, in display order (by time stamp).
    std::string DisplayTypes() const;
};

// The picture types that a closed group of pictures of this shape holds, in display order: an I picture opens
// each group; every GopRefDist-th picture after it, and the last of the group or of the stream, is a P
// picture; B pictures lie between.
std::string ExpectedTypes(int gopPicSize, int gopRefDist, int count);

// A picture surface holding frame `index` of the moving scene at the crop rectangle of `par`; with `noise`
// above 0 that share of its luma samples is random, which no encoder can predict.
struct SceneSurface {
    SceneSurface(const mfxVideoParam& par, int index, double noise = 0);
    Bytes pixels;
    mfxFrameSurface1 surface{};
};

// The time stamp that EncodeScene gives frame `index`: 90 kHz at 30 frames a second.
inline mfxU64 SceneTimeStamp(int index)
{
    return 1000000 + 3000ull * index;
}

// Submits frames first .. first + count - 1 of the moving scene (with that share of noise), then drains when
// asked, appending each access unit; every call must succeed. The plug-in must be initialised.
testing::AssertionResult EncodeScene(LoadedPlugin& plugin, const mfxVideoParam& par, int first, int count,
                                     bool drain, EncodedStream& stream, double noise = 0);

// The NAL unit types of an Annex B stream, in order.
std::vector<int> NalTypes(std::span<const uint8_t> stream);

// Decodes an Annex B stream with libde265's dec265 into I420 pictures of the given size.
DecodedVideo DecodeWithLibde265(std::span<const uint8_t> stream, int width, int height);

// The slice type ('I', 'P' or 'B') and slice QP of each picture, in decoding order, as libde265 reads them.
std::vector<std::pair<char, int>> SliceQps(std::span<const uint8_t> stream);

// What ffprobe says of the stream's first video stream, as key=value lines.
std::string ProbeStream(std::span<const uint8_t> stream);
