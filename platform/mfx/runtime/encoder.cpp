/*
 * Guards an encoder plug-in with a state check and forwards the calls to it. A plug-in is
 * registered, then initialised, and only then takes frames; closing goes back one step and
 * unregistering closes first if needed. m_Mutex is held through each call, including the waits for
 * running tasks, while the completion callback of a frame touches only the atomic counters. A
 * submitted frame becomes a scheduler task that reads the surface and writes the bitstream, and
 * its result feeds the statistics.
 */
#include "platform/mfx/runtime/encoder.h"

#include "platform/mfx/runtime/session.h"

namespace mfx_runtime {

mfxStatus Encoder::Register(const mfxPlugin& plugin)
{
    std::lock_guard lock(m_Mutex);
    return m_Plugin.Register(m_Session, MFX_PLUGINTYPE_VIDEO_ENCODE, plugin);
}

mfxStatus Encoder::Unregister()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Plugin.IsRegistered())
        return MFX_ERR_NOT_INITIALIZED;
    // Closing needs the plug-in still registered, since it waits for the plug-in's tasks and then
    // calls its Close. The status of that Close is not passed on.
    if (m_Initialized)
        CloseLocked();
    m_Plugin.Unregister(m_Session);
    return MFX_ERR_NONE;
}

mfxStatus Encoder::GetPlugin(mfxPlugin* plugin)
{
    std::lock_guard lock(m_Mutex);
    return m_Plugin.CopyPlugin(plugin);
}

bool Encoder::IsInitialized()
{
    std::lock_guard lock(m_Mutex);
    return m_Initialized;
}

bool Encoder::AcceptsCodec(const mfxVideoParam* par) const
{
    const mfxU32 codec = m_Plugin.Param().CodecId;
    // A null parameter set is let through, and a plug-in whose CodecId is 0 takes any codec.
    return !par || !codec || par->mfx.CodecId == codec;
}

mfxStatus Encoder::Query(mfxVideoParam* in, mfxVideoParam* out)
{
    if (!out)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Plugin.IsRegistered() || !AcceptsCodec(in))
        return MFX_ERR_UNSUPPORTED;
    const mfxVideoCodecPlugin& video = m_Plugin.Video();
    return video.Query(m_Plugin.Plugin().pthis, in, out);
}

mfxStatus Encoder::QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* request)
{
    if (!par || !request)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Plugin.IsRegistered() || !AcceptsCodec(par))
        return MFX_ERR_UNSUPPORTED;
    // An encoder makes no frames, so the second request is the plug-in's alone.
    mfxFrameAllocRequest unused{};
    return m_Plugin.Video().QueryIOSurf(m_Plugin.Plugin().pthis, par, request, &unused);
}

mfxStatus Encoder::Init(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Plugin.IsRegistered() || !AcceptsCodec(par))
        return MFX_ERR_UNSUPPORTED;
    if (m_Initialized)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    const mfxStatus status = m_Plugin.Video().Init(m_Plugin.Plugin().pthis, par);
    // Warnings are positive and count as success, so the encoder is initialised after them too.
    // The counters start again with each successful Init; Reset leaves them running.
    if (status >= MFX_ERR_NONE) {
        m_Initialized = true;
        m_FramesIn = m_FramesOut = 0;
        m_BitsOut = 0;
    }
    return status;
}

mfxStatus Encoder::Reset(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    if (!AcceptsCodec(par))
        return MFX_ERR_INVALID_VIDEO_PARAM;
    // The plug-in is never reset under a running task of its own.
    m_Session.UseScheduler()->WaitForComponent(&m_Plugin);
    return m_Plugin.Video().Reset(m_Plugin.Plugin().pthis, par);
}

mfxStatus Encoder::Close()
{
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    return CloseLocked();
}

mfxStatus Encoder::CloseLocked()
{
    {
        // The scheduler handle lives only in this block and is gone before the plug-in's Close is
        // called. Waiting comes first because a task that still runs could add a failure after
        // ForgetFailures. Old failures have to go, or a later task that reads the same object
        // would be aborted for them.
        const auto scheduler = m_Session.UseScheduler();
        scheduler->WaitForComponent(&m_Plugin);
        scheduler->ForgetFailures(&m_Plugin);
    }
    // Cleared before the call, so the encoder counts as closed even if the plug-in's Close returns
    // an error.
    m_Initialized = false;
    return m_Plugin.Video().Close(m_Plugin.Plugin().pthis);
}

mfxStatus Encoder::GetVideoParam(mfxVideoParam* par)
{
    if (!par)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    return m_Plugin.Video().GetVideoParam(m_Plugin.Plugin().pthis, par);
}

mfxStatus Encoder::GetEncodeStat(mfxEncodeStat* stat)
{
    if (!stat)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    *stat = {};
    // Each counter is read once, as a task may finish meanwhile. With 5 frames in and 3 out, 2 are
    // cached; the comparison keeps the unsigned difference from wrapping.
    const mfxU32 in = m_FramesIn, out = m_FramesOut;
    stat->NumFrame = out;
    stat->NumBit = m_BitsOut;
    stat->NumCachedFrame = in > out ? in - out : 0;
    return MFX_ERR_NONE;
}

mfxStatus Encoder::EncodeFrameAsync(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, mfxBitstream* bs,
                                    mfxSyncPoint* syncp)
{
    if (!bs || !syncp)
        return MFX_ERR_NULL_PTR;
    *syncp = nullptr;
    std::lock_guard lock(m_Mutex);
    if (!m_Initialized)
        return MFX_ERR_NOT_INITIALIZED;
    // A plug-in may read the picture as soon as it is handed over, so whatever still writes it ends first; a
    // picture that was never made is not encoded.
    if (surface) {
        if (const mfxStatus made = m_Session.UseScheduler()->WaitForWriters(surface); made < MFX_ERR_NONE)
            return made;
    }
    mfxThreadTask task = nullptr;
    mfxStatus status = m_Plugin.Video().EncodeFrameSubmit(m_Plugin.Plugin().pthis, ctrl, surface, bs, &task);
    // This status means that the plug-in wants more input but also has a task to run. The task is
    // scheduled below, while the application sees plain MFX_ERR_MORE_DATA and gets no sync point.
    const bool submitsTask = status == MFX_ERR_MORE_DATA_SUBMIT_TASK;
    if (submitsTask)
        status = MFX_ERR_MORE_DATA;
    // The encoder took the picture, whether or not it has output for it yet.
    const bool taken =
        status == MFX_ERR_MORE_DATA || (status >= MFX_ERR_NONE && status != MFX_WRN_DEVICE_BUSY);
    if (surface && taken)
        ++m_FramesIn;
    if (status == MFX_ERR_MORE_DATA && !submitsTask)
        return status;
    if (!taken)
        return status;
    if (!task)
        return submitsTask ? status : MFX_ERR_UNDEFINED_BEHAVIOR;
    // The bitstream may already hold data, so the output of this task is measured as growth from
    // here: from 1000 to 2500 bytes is 1500 bytes, or 12000 bits.
    const mfxU32 lengthBefore = bs->DataLength;
    // The callback takes no lock. Close and Reset hold m_Mutex while they wait for the plug-in's
    // tasks, so a callback that wanted it would block them for good.
    const mfxSyncPoint point =
        m_Plugin.Schedule(m_Session, task, {surface}, {bs}, [this, bs, lengthBefore](mfxStatus result) {
            if (result >= MFX_ERR_NONE && bs->DataLength > lengthBefore) {
                ++m_FramesOut;
                m_BitsOut += 8ull * (bs->DataLength - lengthBefore);
            }
        });
    if (!submitsTask)
        *syncp = point;
    return status;
}

}  // namespace mfx_runtime
