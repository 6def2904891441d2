// The session's general plug-in (MFX_PLUGINTYPE_VIDEO_GENERAL), whose tasks the application submits with
// MFXVideoUSER_ProcessFrameAsync on any handles; tasks that share a handle are ordered by the scheduler.
#pragma once

#include <mfxplugin.h>

#include <mutex>

#include "platform/mfx/runtime/user_plugin.h"

namespace mfx_runtime {

class Session;

class GeneralPlugin {
public:
    explicit GeneralPlugin(Session& session) : m_Session(session) {}

    mfxStatus Register(const mfxPlugin& plugin);
    mfxStatus Unregister();
    mfxStatus GetPlugin(mfxPlugin* plugin);
    mfxStatus ProcessFrameAsync(const mfxHDL* in, mfxU32 inCount, const mfxHDL* out, mfxU32 outCount,
                                mfxSyncPoint* syncp);

private:
    Session& m_Session;
    std::mutex m_Mutex;
    UserPlugin m_Plugin;
};

}  // namespace mfx_runtime
