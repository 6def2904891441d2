// The session's encoder. The runtime has no codec of its own: every call goes to the encoder plug-in that the
// application registered (MFX_PLUGINTYPE_VIDEO_ENCODE), and without one the encoder refuses. The runtime adds
// what the plug-in interface lacks: the order of tasks, their sync points and the statistics.
#pragma once

#include <mfxplugin.h>

#include <atomic>
#include <mutex>

#include "platform/mfx/runtime/user_plugin.h"

namespace mfx_runtime {

class Session;

class Encoder {
public:
    explicit Encoder(Session& session) : m_Session(session) {}

    mfxStatus Register(const mfxPlugin& plugin);
    mfxStatus Unregister();
    mfxStatus GetPlugin(mfxPlugin* plugin);
    bool IsInitialized();

    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out);
    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* request);
    mfxStatus Init(mfxVideoParam* par);
    mfxStatus Reset(mfxVideoParam* par);
    mfxStatus Close();
    mfxStatus GetVideoParam(mfxVideoParam* par);
    mfxStatus GetEncodeStat(mfxEncodeStat* stat);
    mfxStatus EncodeFrameAsync(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, mfxBitstream* bs,
                               mfxSyncPoint* syncp);

private:
    mfxStatus CloseLocked();
    bool AcceptsCodec(const mfxVideoParam* par) const;

    Session& m_Session;
    std::mutex m_Mutex;  // registration, initialisation and submission
    UserPlugin m_Plugin;
    bool m_Initialized = false;
    std::atomic<mfxU32> m_FramesIn{0};
    std::atomic<mfxU32> m_FramesOut{0};
    std::atomic<mfxU64> m_BitsOut{0};
};

}  // namespace mfx_runtime
