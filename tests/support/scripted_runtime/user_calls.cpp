// User plug-ins: the SDK's own plug-ins loaded by UID as the script allows, and plug-ins registered by the
// caller, which are driven through their callbacks as the SDK drives them.

#include "tests/support/scripted_runtime/runtime_state.h"

#include <algorithm>
#include <cstring>

namespace {

// The UID is an array inside the struct, so sizeof gives its full length and every byte takes part
// in the comparison.
bool SameUid(const mfxPluginUID& a, const mfxPluginUID& b)
{
    return std::memcmp(a.Data, b.Data, sizeof a.Data) == 0;
}

// One matching rule is enough, so a UID may be listed several times for different kinds of
// session. A rule that is neither AnySession nor HardwareSessions counts as software only: on a
// software session the comparison is false == false, which accepts, and on a hardware session it
// is false == true, which refuses.
bool Accepts(const RuntimeState& state, const _mfxSession& session, const mfxPluginUID& uid)
{
    // The implementation value can carry further flags beside its base type, so it is reduced to
    // the base before the comparison.
    const bool hardware = MFX_IMPL_BASETYPE(session.impl) != MFX_IMPL_SOFTWARE;
    return std::ranges::any_of(state.plugins, [&](const PluginRule& rule) {
        return SameUid(rule.uid, uid) && (rule.on == ScriptedRuntime::On::AnySession ||
                                          (rule.on == ScriptedRuntime::On::HardwareSessions) == hardware);
    });
}

// An encoder plug-in can arrive by UID or by registration, and the two are kept in different
// members. Register and Load both ask here, so that a session never takes one while it holds the
// other.
bool HasEncoderPlugin(const _mfxSession& session)
{
    return session.loaded || session.plugins.contains(MFX_PLUGINTYPE_VIDEO_ENCODE);
}

// Bounds the Execute loop, so a plug-in that stays working or busy cannot hang the test. After the
// last call its status is still "working" or "busy", and that becomes the task's result.
constexpr int MAX_EXECUTE_CALLS = 100000;

}  // namespace

mfxStatus MFX_CDECL MFXVideoUSER_Register(mfxSession session, mfxU32 type, const mfxPlugin* par)
{
    CallScope call("MFXVideoUSER_Register", session);
    call.record().type = type;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    // Each type has one slot. The last condition adds the case that the map cannot show: an
    // encoder plug-in that was loaded by UID.
    if (type > MFX_PLUGINTYPE_VIDEO_ENC || s->plugins.contains(type) ||
        (type == MFX_PLUGINTYPE_VIDEO_ENCODE && HasEncoderPlugin(*s)))
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    // The checks, the callbacks and the map all use this copy, so later changes to the caller's
    // struct have no effect on the session.
    const mfxPlugin plugin = *par;
    // A general plug-in is driven through Submit; the SDK's adapter for a codec plug-in leaves Submit null
    // and fills in the codec's callbacks instead.
    const bool general = type == MFX_PLUGINTYPE_VIDEO_GENERAL;
    if (!plugin.PluginInit || !plugin.PluginClose || !plugin.GetPluginParam || !plugin.Execute ||
        !plugin.FreeResources || (general ? !plugin.Submit : !plugin.Video))
        return call.Done(MFX_ERR_NULL_PTR);
    // The allocator must be in place before PluginInit, which receives this core interface. A
    // session without an allocator hands over an empty struct. The core lives in the session, so
    // the plug-in's pointer to it is good only as long as the session is.
    s->core.FrameAllocator = s->allocator ? *s->allocator : mfxFrameAllocator{};
    mfxCoreInterface* core = &s->core;
    call.Unlock();
    mfxStatus status = plugin.PluginInit(plugin.pthis, core);
    mfxPluginParam param{};
    // Only the status of GetPluginParam counts; what it writes to param is not kept.
    if (status == MFX_ERR_NONE)
        status = plugin.GetPluginParam(plugin.pthis, &param);
    call.Relock();
    if (status != MFX_ERR_NONE)
        return call.Done(status);
    // The callbacks ran between Unlock and Relock, so the session may be gone by now and the old
    // pointer must not be used. It is looked up again by its handle before the plug-in is stored.
    if (!(s = call.state.Find(session)))
        return call.Done(MFX_ERR_INVALID_HANDLE);
    s->plugins[type] = plugin;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoUSER_Unregister(mfxSession session, mfxU32 type)
{
    CallScope call("MFXVideoUSER_Unregister", session);
    call.record().type = type;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    const auto found = s->plugins.find(type);
    if (found == s->plugins.end())
        return call.Done(MFX_ERR_NOT_INITIALIZED);
    // The copy has to come before the erase, which destroys the map's entry. With the entry gone
    // before PluginClose runs, other calls no longer find the plug-in while it closes. It stays
    // removed even if PluginClose fails; the caller just gets that status.
    const mfxPlugin plugin = found->second;
    s->plugins.erase(found);
    call.Unlock();
    const mfxStatus status = plugin.PluginClose(plugin.pthis);
    call.Relock();
    return call.Done(status);
}

mfxStatus MFX_CDECL MFXVideoUSER_GetPlugin(mfxSession session, mfxU32 type, mfxPlugin* par)
{
    CallScope call("MFXVideoUSER_GetPlugin", session);
    call.record().type = type;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    // Only registered plug-ins are in this map. One loaded by UID is kept in s->loaded, so asking
    // for it here gives MFX_ERR_NOT_INITIALIZED.
    const auto found = s->plugins.find(type);
    if (found == s->plugins.end())
        return call.Done(MFX_ERR_NOT_INITIALIZED);
    *par = found->second;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoUSER_ProcessFrameAsync(mfxSession session, const mfxHDL* in, mfxU32 in_num,
                                                   const mfxHDL* out, mfxU32 out_num, mfxSyncPoint* syncp)
{
    CallScope call("MFXVideoUSER_ProcessFrameAsync", session);
    // Only the first handle of each list is recorded; a null or empty list is recorded as null.
    call.record().in = in && in_num ? in[0] : nullptr;
    call.record().out = out && out_num ? out[0] : nullptr;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    const auto found = s->plugins.find(MFX_PLUGINTYPE_VIDEO_GENERAL);
    if (found == s->plugins.end())
        return call.Done(MFX_ERR_NOT_INITIALIZED);
    if (!syncp)
        return call.Done(MFX_ERR_NULL_PTR);
    const mfxPlugin plugin = found->second;

    // The task runs at once, on this thread; Execute is called until the plug-in says that it is done.
    call.Unlock();
    mfxThreadTask task = nullptr;
    // Any status other than MFX_ERR_NONE, warnings included, goes straight back to the caller:
    // nothing is executed or freed and no sync point is made.
    mfxStatus status = plugin.Submit(plugin.pthis, in, in_num, out, out_num, &task);
    if (status == MFX_ERR_NONE) {
        mfxStatus executed = MFX_TASK_WORKING;
        for (mfxU32 number = 0; number < MAX_EXECUTE_CALLS; ++number) {
            // Every call comes from one thread, numbered 0, while the last argument counts the
            // calls from 0.
            executed = plugin.Execute(plugin.pthis, task, 0, number);
            if (executed != MFX_TASK_WORKING && executed != MFX_TASK_BUSY)
                break;
        }
        // Called once for each submitted task, with the last status, whether the work succeeded,
        // failed or ran out of calls.
        plugin.FreeResources(plugin.pthis, task, executed);
        call.Relock();
        _mfxSyncPoint* done = call.state.NewTask(session);
        done->done = true;
        // A failure in Execute does not fail this call, which still returns MFX_ERR_NONE with a
        // sync point. The error is kept as the task's result instead.
        done->result = executed == MFX_TASK_DONE ? MFX_ERR_NONE : executed;
        *syncp = call.record().syncPoint = done;
        return call.Done(MFX_ERR_NONE);
    }
    call.Relock();
    return call.Done(status);
}

mfxStatus MFX_CDECL MFXVideoUSER_Load(mfxSession session, const mfxPluginUID* uid, mfxU32)
{
    CallScope call("MFXVideoUSER_Load", session);
    if (uid)
        call.record().uid = *uid;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!uid)
        return call.Done(MFX_ERR_NULL_PTR);
    // This check comes first, so a UID that the script does not accept gives MFX_ERR_NOT_FOUND
    // even when the session already has an encoder plug-in.
    if (!Accepts(call.state, *s, *uid))
        return call.Done(MFX_ERR_NOT_FOUND);
    if (HasEncoderPlugin(*s))
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    s->loaded = *uid;
    return call.Done(MFX_ERR_NONE);
}

// The path and its length are ignored. Since the work is passed on, the call is recorded under the
// name MFXVideoUSER_Load.
mfxStatus MFX_CDECL MFXVideoUSER_LoadByPath(mfxSession session, const mfxPluginUID* uid, mfxU32 version,
                                            const mfxChar*, mfxU32)
{
    return MFXVideoUSER_Load(session, uid, version);
}

mfxStatus MFX_CDECL MFXVideoUSER_UnLoad(mfxSession session, const mfxPluginUID* uid)
{
    CallScope call("MFXVideoUSER_UnLoad", session);
    if (uid)
        call.record().uid = *uid;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!uid)
        return call.Done(MFX_ERR_NULL_PTR);
    // Only the UID that is loaded can be unloaded. Plug-ins from MFXVideoUSER_Register are not
    // touched here.
    if (!s->loaded || !SameUid(*s->loaded, *uid))
        return call.Done(MFX_ERR_NOT_FOUND);
    s->loaded.reset();
    return call.Done(MFX_ERR_NONE);
}
