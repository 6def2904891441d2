// A user plug-in registered with a session: its callbacks, what it told about itself, and its tasks on the
// session's scheduler. The owning component serialises registration against use.
#pragma once

#include <mfxplugin.h>

#include <functional>
#include <vector>

namespace mfx_runtime {

class Session;

class UserPlugin {
public:
    // Checks the callbacks that a plug-in of this type must have, hands the plug-in the session's core
    // interface and asks for its parameters.
    mfxStatus Register(Session& session, mfxU32 type, const mfxPlugin& plugin);
    // Waits for its tasks and lets it go.
    void Unregister(Session& session);

    bool IsRegistered() const { return m_Registered; }
    const mfxPlugin& Plugin() const { return m_Plugin; }
    // MFXVideoUSER_GetPlugin's answer: the callbacks, or MFX_ERR_NOT_FOUND while none is registered.
    mfxStatus CopyPlugin(mfxPlugin* plugin) const
    {
        if (!m_Registered)
            return MFX_ERR_NOT_FOUND;
        *plugin = m_Plugin;
        return MFX_ERR_NONE;
    }
    const mfxVideoCodecPlugin& Video() const { return m_Video; }
    const mfxPluginParam& Param() const { return m_Param; }

    // Puts a task that the plug-in submitted on the scheduler; `finished` runs after the plug-in's
    // FreeResources, with the task's result.
    mfxSyncPoint Schedule(Session& session, mfxThreadTask task, std::vector<const void*> reads,
                          std::vector<const void*> writes, std::function<void(mfxStatus)> finished = {});

private:
    bool m_Registered = false;
    mfxPlugin m_Plugin{};
    mfxVideoCodecPlugin m_Video{};
    mfxPluginParam m_Param{};
};

}  // namespace mfx_runtime
