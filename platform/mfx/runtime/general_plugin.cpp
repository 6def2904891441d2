/*
 * Holds one general-purpose plug-in and turns each submission to it into a scheduler task.
 * Registration and submission share a mutex, so a plug-in cannot be unregistered halfway through a
 * submission.
 */
#include "platform/mfx/runtime/general_plugin.h"

#include "platform/mfx/runtime/session.h"

namespace mfx_runtime {

mfxStatus GeneralPlugin::Register(const mfxPlugin& plugin)
{
    std::lock_guard lock(m_Mutex);
    return m_Plugin.Register(m_Session, MFX_PLUGINTYPE_VIDEO_GENERAL, plugin);
}

mfxStatus GeneralPlugin::Unregister()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Plugin.IsRegistered())
        return MFX_ERR_NOT_INITIALIZED;
    m_Plugin.Unregister(m_Session);
    return MFX_ERR_NONE;
}

mfxStatus GeneralPlugin::GetPlugin(mfxPlugin* plugin)
{
    std::lock_guard lock(m_Mutex);
    return m_Plugin.CopyPlugin(plugin);
}

mfxStatus GeneralPlugin::ProcessFrameAsync(const mfxHDL* in, mfxU32 inCount, const mfxHDL* out,
                                           mfxU32 outCount, mfxSyncPoint* syncp)
{
    if (!syncp || (inCount && !in) || (outCount && !out))
        return MFX_ERR_NULL_PTR;
    *syncp = nullptr;
    std::lock_guard lock(m_Mutex);
    if (!m_Plugin.IsRegistered())
        return MFX_ERR_NOT_INITIALIZED;
    const mfxPlugin& plugin = m_Plugin.Plugin();
    mfxThreadTask task = nullptr;
    const mfxStatus status = plugin.Submit(plugin.pthis, in, inCount, out, outCount, &task);
    // A busy device is a positive status but leaves no task to schedule, so it returns early like
    // an error, with the sync point still null.
    if (status < MFX_ERR_NONE || status == MFX_WRN_DEVICE_BUSY)
        return status;
    if (!task)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    *syncp = m_Plugin.Schedule(m_Session, task, std::vector<const void*>(in, in + inCount),
                               std::vector<const void*>(out, out + outCount));
    return status;
}

}  // namespace mfx_runtime
