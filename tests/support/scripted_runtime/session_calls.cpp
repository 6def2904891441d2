// Sessions, the core functions and the waits for sync points.

#include "tests/support/scripted_runtime/runtime_state.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// The core that registered plug-ins call back into; pthis is the session.
mfxStatus MFX_CDECL CoreGetCoreParam(mfxHDL pthis, mfxCoreParam* par)
{
    CallScope call("GetCoreParam", static_cast<mfxSession>(pthis));
    _mfxSession* session = call.state.Find(static_cast<mfxSession>(pthis));
    if (!session)
        return call.Done(MFX_ERR_INVALID_HANDLE);
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    *par = {};
    par->Impl = session->impl;
    par->Version = session->version;
    par->NumWorkingThread = 1;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL CoreGetHandle(mfxHDL pthis, mfxHandleType type, mfxHDL* handle)
{
    return MFXVideoCORE_GetHandle(static_cast<mfxSession>(pthis), type, handle);
}

mfxStatus MFX_CDECL CoreIncreaseReference(mfxHDL pthis, mfxFrameData* fd)
{
    CallScope call("IncreaseReference", static_cast<mfxSession>(pthis));
    call.record().in = fd;
    if (!fd)
        return call.Done(MFX_ERR_NULL_PTR);
    std::atomic_ref<mfxU16>(fd->Locked).fetch_add(1);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL CoreDecreaseReference(mfxHDL pthis, mfxFrameData* fd)
{
    CallScope call("DecreaseReference", static_cast<mfxSession>(pthis));
    call.record().in = fd;
    if (!fd)
        return call.Done(MFX_ERR_NULL_PTR);
    if (std::atomic_ref<mfxU16>(fd->Locked).load() == 0)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    std::atomic_ref<mfxU16>(fd->Locked).fetch_sub(1);
    return call.Done(MFX_ERR_NONE);
}

template <class... Args>
mfxStatus MFX_CDECL CoreUnsupported(mfxHDL, Args...)
{
    return MFX_ERR_UNSUPPORTED;
}

_mfxSession* OpenSession(RuntimeState& state, mfxIMPL impl, mfxVersion version)
{
    auto made = std::make_unique<_mfxSession>();
    _mfxSession* session = made.get();
    session->impl = impl;
    session->version = version;
    mfxCoreInterface& core = session->core;
    core.pthis = session;
    core.GetCoreParam = CoreGetCoreParam;
    core.GetHandle = CoreGetHandle;
    core.IncreaseReference = CoreIncreaseReference;
    core.DecreaseReference = CoreDecreaseReference;
    core.CopyFrame = CoreUnsupported<mfxFrameSurface1*, mfxFrameSurface1*>;
    core.CopyBuffer = CoreUnsupported<mfxU8*, mfxU32, mfxFrameSurface1*>;
    core.MapOpaqueSurface = CoreUnsupported<mfxU32, mfxU32, mfxFrameSurface1**>;
    core.UnmapOpaqueSurface = CoreUnsupported<mfxU32, mfxU32, mfxFrameSurface1**>;
    core.GetRealSurface = CoreUnsupported<mfxFrameSurface1*, mfxFrameSurface1**>;
    core.GetOpaqueSurface = CoreUnsupported<mfxFrameSurface1*, mfxFrameSurface1**>;
    core.CreateAccelerationDevice = CoreUnsupported<mfxHandleType, mfxHDL*>;
    core.GetFrameHandle = CoreUnsupported<mfxFrameData*, mfxHDL*>;
    core.QueryPlatform = CoreUnsupported<mfxPlatform*>;
    state.sessions.emplace(session, std::move(made));
    return session;
}

mfxStatus Open(CallScope& call, mfxIMPL impl, const mfxVersion* ver, mfxSession* session)
{
    call.record().impl = impl;
    if (ver)
        call.record().version = *ver;
    if (auto failure = call.Failure())
        return call.Done(*failure);
    if (!session)
        return call.Done(MFX_ERR_NULL_PTR);
    RuntimeState& state = call.state;
    if (ver && ver->Version > state.apiVersion.Version)
        return call.Done(MFX_ERR_UNSUPPORTED);
    mfxIMPL opened;
    switch (MFX_IMPL_BASETYPE(impl)) {
    case MFX_IMPL_SOFTWARE: opened = MFX_IMPL_SOFTWARE; break;
    case MFX_IMPL_AUTO:
    case MFX_IMPL_AUTO_ANY: opened = state.hardware ? state.hardwareImpl : MFX_IMPL_SOFTWARE; break;
    case MFX_IMPL_HARDWARE:
    case MFX_IMPL_HARDWARE_ANY:
    case MFX_IMPL_HARDWARE2:
    case MFX_IMPL_HARDWARE3:
    case MFX_IMPL_HARDWARE4:
        if (!state.hardware)
            return call.Done(MFX_ERR_UNSUPPORTED);
        opened = state.hardwareImpl;
        break;
    default: return call.Done(MFX_ERR_UNSUPPORTED);
    }
    *session = call.record().session = OpenSession(state, opened, state.apiVersion);
    return call.Done(MFX_ERR_NONE);
}

// Unregisters what a closing session still holds; the plug-ins' callbacks run without the lock.
void ClosePlugins(CallScope& call, _mfxSession* session)
{
    std::map<mfxU32, mfxPlugin> plugins;
    plugins.swap(session->plugins);
    session->loaded.reset();
    call.Unlock();
    for (auto& [type, plugin] : plugins) {
        if (plugin.PluginClose)
            plugin.PluginClose(plugin.pthis);
    }
    call.Relock();
}

// A query of one of the session's values; the call's record keeps the answer where it has a field for it.
template <class Value>
mfxStatus AnswerQuery(const char* name, mfxSession session, Value* out, Value _mfxSession::*value,
                      Value ScriptedCall::*recorded = nullptr)
{
    CallScope call(name, session);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!out)
        return call.Done(MFX_ERR_NULL_PTR);
    *out = s->*value;
    if (recorded)
        call.record().*recorded = *out;
    return call.Done(MFX_ERR_NONE);
}

}  // namespace

mfxStatus MFX_CDECL MFXInit(mfxIMPL impl, mfxVersion* ver, mfxSession* session)
{
    CallScope call("MFXInit", nullptr);
    return Open(call, impl, ver, session);
}

mfxStatus MFX_CDECL MFXInitEx(mfxInitParam par, mfxSession* session)
{
    CallScope call("MFXInitEx", nullptr);
    return Open(call, par.Implementation, &par.Version, session);
}

mfxStatus MFX_CDECL MFXClose(mfxSession session)
{
    CallScope call("MFXClose", session);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!s->children.empty())
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    if (s->parent)
        std::erase(s->parent->children, s);
    call.state.AbortEncodeTasks(s);
    ClosePlugins(call, s);
    call.state.sessions.erase(session);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXQueryIMPL(mfxSession session, mfxIMPL* impl)
{
    return AnswerQuery("MFXQueryIMPL", session, impl, &_mfxSession::impl, &ScriptedCall::impl);
}

mfxStatus MFX_CDECL MFXQueryVersion(mfxSession session, mfxVersion* version)
{
    return AnswerQuery("MFXQueryVersion", session, version, &_mfxSession::version, &ScriptedCall::version);
}

mfxStatus MFX_CDECL MFXCloneSession(mfxSession session, mfxSession* clone)
{
    CallScope call("MFXCloneSession", session);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!clone)
        return call.Done(MFX_ERR_NULL_PTR);
    *clone = call.record().other = OpenSession(call.state, s->impl, s->version);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXJoinSession(mfxSession session, mfxSession child)
{
    CallScope call("MFXJoinSession", session);
    call.record().other = child;
    if (auto failure = call.Failure())
        return call.Done(*failure);
    _mfxSession *parent = call.state.Find(session), *joined = call.state.Find(child);
    if (!parent || !joined)
        return call.Done(MFX_ERR_INVALID_HANDLE);
    if (parent == joined || joined->parent || !joined->children.empty() || parent->parent)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    joined->parent = parent;
    parent->children.push_back(joined);
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXDisjoinSession(mfxSession session)
{
    CallScope call("MFXDisjoinSession", session);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!s->parent)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    std::erase(s->parent->children, s);
    s->parent = nullptr;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXSetPriority(mfxSession session, mfxPriority priority)
{
    CallScope call("MFXSetPriority", session);
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    s->priority = priority;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXGetPriority(mfxSession session, mfxPriority* priority)
{
    return AnswerQuery("MFXGetPriority", session, priority, &_mfxSession::priority);
}

mfxStatus MFX_CDECL MFXDoWork(mfxSession session)
{
    CallScope call("MFXDoWork", session);
    return call.Done(call.Failure().value_or(MFX_ERR_UNSUPPORTED));
}

mfxStatus MFX_CDECL MFXVideoCORE_SetBufferAllocator(mfxSession session, mfxBufferAllocator*)
{
    CallScope call("MFXVideoCORE_SetBufferAllocator", session);
    return call.Done(call.Start() ? MFX_ERR_NONE : call.Answered());
}

mfxStatus MFX_CDECL MFXVideoCORE_SetFrameAllocator(mfxSession session, mfxFrameAllocator* allocator)
{
    CallScope call("MFXVideoCORE_SetFrameAllocator", session);
    call.record().handle = allocator;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    // The stages keep using the allocator that they were initialised with.
    if (s->encoderOpen || s->vppOpen)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    s->allocator = allocator;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoCORE_SetHandle(mfxSession session, mfxHandleType type, mfxHDL hdl)
{
    CallScope call("MFXVideoCORE_SetHandle", session);
    call.record().type = type;
    call.record().handle = hdl;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!hdl)
        return call.Done(MFX_ERR_NULL_PTR);
    const auto [entry, added] = s->handles.emplace(type, hdl);
    return call.Done(added || entry->second == hdl ? MFX_ERR_NONE : MFX_ERR_UNDEFINED_BEHAVIOR);
}

mfxStatus MFX_CDECL MFXVideoCORE_GetHandle(mfxSession session, mfxHandleType type, mfxHDL* hdl)
{
    CallScope call("MFXVideoCORE_GetHandle", session);
    call.record().type = type;
    _mfxSession* s = call.Start();
    if (!s)
        return call.Answered();
    if (!hdl)
        return call.Done(MFX_ERR_NULL_PTR);
    const auto found = s->handles.find(type);
    if (found == s->handles.end())
        return call.Done(MFX_ERR_NOT_FOUND);
    *hdl = call.record().handle = found->second;
    return call.Done(MFX_ERR_NONE);
}

mfxStatus MFX_CDECL MFXVideoCORE_QueryPlatform(mfxSession session, mfxPlatform*)
{
    CallScope call("MFXVideoCORE_QueryPlatform", session);
    return call.Done(call.Failure().value_or(MFX_ERR_UNSUPPORTED));
}

mfxStatus MFX_CDECL MFXVideoCORE_SyncOperation(mfxSession session, mfxSyncPoint syncp, mfxU32 wait)
{
    CallScope call("MFXVideoCORE_SyncOperation", session);
    call.record().syncPoint = syncp;
    call.record().wait = wait;
    RuntimeState& state = call.state;
    if (!call.Start())
        return call.Answered();
    if (!syncp)
        return call.Done(MFX_ERR_NULL_PTR);
    const bool known =
        std::ranges::any_of(state.tasks, [&](const auto& task) { return task.get() == syncp; });
    if (!known)
        return call.Done(MFX_ERR_UNDEFINED_BEHAVIOR);
    if (!syncp->done && state.holdTasks) {
        state.tasksReleased.wait_for(call.lock(), std::chrono::milliseconds(wait),
                                     [&] { return !state.holdTasks || syncp->done; });
        if (state.holdTasks && !syncp->done)
            return call.Done(MFX_WRN_IN_EXECUTION);
    }
    state.CompleteTask(syncp);
    return call.Done(syncp->result);
}
