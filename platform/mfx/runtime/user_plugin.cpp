/*
 * Registers a plug-in's callbacks and turns its submissions into scheduler tasks. Register fills
 * in the callbacks and parameters that Schedule later reads, so it must come first. Tasks carry
 * this object as their component, which lets Unregister wait for exactly those before closing the
 * plug-in.
 */
#include "platform/mfx/runtime/user_plugin.h"

#include <algorithm>

#include "platform/mfx/runtime/session.h"

namespace mfx_runtime {

mfxStatus UserPlugin::Register(Session& session, mfxU32 type, const mfxPlugin& plugin)
{
    if (m_Registered)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    if (!plugin.PluginInit || !plugin.PluginClose || !plugin.GetPluginParam || !plugin.Execute ||
        !plugin.FreeResources)
        return MFX_ERR_NULL_PTR;
    if (type == MFX_PLUGINTYPE_VIDEO_GENERAL && !plugin.Submit)
        return MFX_ERR_NULL_PTR;
    if (type == MFX_PLUGINTYPE_VIDEO_ENCODE) {
        const mfxVideoCodecPlugin* video = plugin.Video;
        if (!video || !video->Query || !video->QueryIOSurf || !video->Init || !video->Reset ||
            !video->Close || !video->GetVideoParam || !video->EncodeFrameSubmit)
            return MFX_ERR_NULL_PTR;
        // Copied, so Video() does not depend on the caller keeping its table.
        m_Video = *video;
    }
    m_Plugin = plugin;
    mfxStatus status = plugin.PluginInit(plugin.pthis, session.CoreInterface());
    if (status < MFX_ERR_NONE)
        return status;
    m_Param = {};
    const mfxStatus paramStatus = plugin.GetPluginParam(plugin.pthis, &m_Param);
    if (paramStatus < MFX_ERR_NONE) {
        // Undoes the PluginInit that succeeded; m_Registered is still false, so Register can be
        // tried again.
        plugin.PluginClose(plugin.pthis);
        return paramStatus;
    }
    // With 4 session threads, 0 becomes 1 and 16 becomes 4.
    m_Param.MaxThreadNum = std::clamp<mfxU32>(m_Param.MaxThreadNum, 1, session.Threads());
    m_Registered = true;
    return status;
}

void UserPlugin::Unregister(Session& session)
{
    if (!m_Registered)
        return;
    {
        // The use ends before PluginClose, so plug-in code does not run inside it.
        const auto scheduler = session.UseScheduler();
        scheduler->WaitForComponent(this);
        // Comes after the wait, as a task still running could record another failure.
        scheduler->ForgetFailures(this);
    }
    m_Plugin.PluginClose(m_Plugin.pthis);
    m_Registered = false;
    m_Plugin = {};
    m_Video = {};
    m_Param = {};
}

mfxSyncPoint UserPlugin::Schedule(Session& session, mfxThreadTask task, std::vector<const void*> reads,
                                  std::vector<const void*> writes, std::function<void(mfxStatus)> finished)
{
    TaskWork work;
    // The tasks hold their own copy of the callbacks and do not read m_Plugin.
    const mfxPlugin plugin = m_Plugin;
    work.execute = [plugin, task](mfxU32 thread, mfxU32 call) {
        return plugin.Execute(plugin.pthis, task, thread, call);
    };
    work.finish = [plugin, task, finished = std::move(finished)](mfxStatus result) {
        plugin.FreeResources(plugin.pthis, task, result);
        if (finished)
            finished(result);
    };
    work.reads = std::move(reads);
    work.writes = std::move(writes);
    work.owner = &session;
    work.component = this;
    work.serial = m_Param.ThreadPolicy == MFX_THREADPOLICY_SERIAL;
    work.maxThreads = m_Param.MaxThreadNum;
    // The use spans Submit, so a join or disjoin sees the task as pending.
    return session.UseScheduler()->Submit(std::move(work));
}

}  // namespace mfx_runtime
