// The runtime's exported functions: the SDK's C interface, on the sessions of this library.

#include <windows.h>

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>

#include "platform/mfx/module_lifetime.h"
#include "platform/mfx/runtime/session.h"

using mfx_runtime::Session;

namespace {

// The inner braces fill the struct inside the mfxVersion union, whose minor number comes before
// the major. The values are those of the SDK headers this is built with, and Open refuses a caller
// that asks for more.
constexpr mfxVersion VERSION = {{MFX_VERSION_MINOR, MFX_VERSION_MAJOR}};

// The sessions that are open, so that a stale or foreign handle is refused rather than followed.
class OpenSessions {
public:
    // Never destroyed: nothing of it may be torn down while the process ends.
    static OpenSessions& Instance()
    {
        // The language makes this first initialisation safe against concurrent callers. Only the
        // pointer is static, so no destructor is registered and a call made late in process exit
        // still finds a working mutex.
        static OpenSessions* instance = new OpenSessions;
        return *instance;
    }
    // Open calls this once the session is fully constructed; from then on its handle is accepted.
    void Add(Session* session)
    {
        std::lock_guard lock(m_Mutex);
        m_Sessions.insert(session);
    }
    // Must come before the session is deleted, so that Find cannot return a pointer to freed
    // memory.
    void Remove(Session* session)
    {
        std::lock_guard lock(m_Mutex);
        m_Sessions.erase(session);
    }
    // The handle is compared as an address and not dereferenced, so any value may be passed in.
    // The lock covers the lookup alone, not the use of the session that follows, so a session must
    // not be closed while another call is still working on it.
    Session* Find(mfxSession handle)
    {
        auto* session = reinterpret_cast<Session*>(handle);
        std::lock_guard lock(m_Mutex);
        return m_Sessions.count(session) ? session : nullptr;
    }

private:
    // Guards m_Sessions, since sessions may be opened, looked up and closed on different threads.
    std::mutex m_Mutex;
    // Holds the addresses without owning them: Open creates the sessions and MFXClose deletes
    // them.
    std::unordered_set<Session*> m_Sessions;
};

// A null handle is turned away before the registry is created or locked.
Session* Find(mfxSession handle)
{
    return handle ? OpenSessions::Instance().Find(handle) : nullptr;
}

// hardware_concurrency may return 0 when the count is unknown, and the lower bound covers that: 0
// and 1 give 2, 6 stays 6, and 32 gives 8.
unsigned DefaultThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

// A joined thread may still be running the last of its exit code in this module; were the module unloaded
// then, that thread would run unmapped code. So once a session has had threads, the module stays.
void KeepRuntimeLoaded()
{
    // The static makes the pin happen on the first call only. This function's own address tells
    // the system which module to pin. A failed pin is ignored and does not stop a session from
    // opening.
    static const bool kept = KeepModuleLoaded(reinterpret_cast<const void*>(&KeepRuntimeLoaded));
    (void)kept;
}

// The one place where sessions are made, shared by MFXInit, MFXInitEx and MFXCloneSession. A null
// version means that any will do, and the thread count is handed on as given.
mfxStatus Open(mfxIMPL impl, const mfxVersion* version, unsigned threads, mfxSession* handle)
{
    // The handle is cleared before the other checks, so after a later failure the caller holds
    // null and not an old value.
    if (!handle)
        return MFX_ERR_NULL_PTR;
    *handle = nullptr;
    // The low byte names the implementation; the bits above it say which graphics interface to go
    // through and are ignored. MFX_IMPL_AUTO_ANY with MFX_IMPL_VIA_D3D11 is 0x0304, which leaves 4
    // and is accepted, while MFX_IMPL_HARDWARE is refused.
    const mfxIMPL base = impl & 0xFF;
    if (base != MFX_IMPL_SOFTWARE && base != MFX_IMPL_AUTO && base != MFX_IMPL_AUTO_ANY)
        return MFX_ERR_UNSUPPORTED;
    // The requested version is a minimum. Were VERSION 1.30, a request for 1.20 would pass, while
    // 1.31 and 2.0 would be refused.
    if (version && (version->Major > VERSION.Major ||
                    (version->Major == VERSION.Major && version->Minor > VERSION.Minor)))
        return MFX_ERR_UNSUPPORTED;
    // Done before the session exists, so that none of its threads can run while the module may
    // still be unloaded.
    KeepRuntimeLoaded();
    // The session is made as MFX_IMPL_SOFTWARE even when the caller asked for an automatic choice.
    // With nothrow, a failed allocation gives null, which can go back through the C interface as a
    // status.
    auto* session = new (std::nothrow) Session(MFX_IMPL_SOFTWARE, VERSION, threads);
    if (!session)
        return MFX_ERR_MEMORY_ALLOC;
    // Registered before the handle is written out, so a handle the caller can see is already one
    // that Find accepts.
    OpenSessions::Instance().Add(session);
    *handle = reinterpret_cast<mfxSession>(session);
    return MFX_ERR_NONE;
}

}  // namespace

// Declares a local named session and may return from the enclosing function, so it belongs at the
// top level of a function that returns mfxStatus, and only once there. It cannot be wrapped in a
// block, as the local would end with it. The functions call their own parameter handle because one
// named session would clash.
#define KENC_SESSION_OR_FAIL(handle) \
    Session* session = Find(handle); \
    if (!session)                    \
        return MFX_ERR_INVALID_HANDLE;

extern "C" {

mfxStatus MFX_CDECL MFXInit(mfxIMPL impl, mfxVersion* ver, mfxSession* session)
{
    return Open(impl, ver, DefaultThreads(), session);
}

// Turns the parameter record into a thread count and a version for Open. The record arrives by
// value, so the pointer to its version stays valid during that call.
mfxStatus MFX_CDECL MFXInitEx(mfxInitParam par, mfxSession* session)
{
    // Work is done on the session's own threads only.
    if (par.ExternalThreads)
        return MFX_ERR_UNSUPPORTED;
    // A count without an array is an error, while an array with a count of zero is simply not
    // read.
    if (par.NumExtParam && !par.ExtParam)
        return MFX_ERR_NULL_PTR;
    unsigned threads = DefaultThreads();
    // An extension buffer of an unknown kind fails the call and is not skipped. If several thread
    // buffers are given, the last count that is not zero wins: 4, then 6, then 0 gives 6.
    for (mfxU16 i = 0; i < par.NumExtParam; ++i) {
        const mfxExtBuffer* buffer = par.ExtParam[i];
        if (!buffer)
            return MFX_ERR_NULL_PTR;
        // The size is checked before the cast, so that NumThread is read from within the buffer. A
        // larger buffer is accepted.
        if (buffer->BufferId != MFX_EXTBUFF_THREADS_PARAM || buffer->BufferSz < sizeof(mfxExtThreadsParam))
            return MFX_ERR_UNSUPPORTED;
        const auto* param = reinterpret_cast<const mfxExtThreadsParam*>(buffer);
        // Zero keeps the count found so far. A count given here is not held to the range of
        // DefaultThreads, so 16 goes on as 16.
        if (param->NumThread)
            threads = param->NumThread;
    }
    // Version 0.0, as in a zeroed record, makes no demand and reaches Open as null.
    const bool anyVersion = par.Version.Major == 0 && par.Version.Minor == 0;
    return Open(par.Implementation, anyVersion ? nullptr : &par.Version, threads, session);
}

mfxStatus MFX_CDECL MFXClose(mfxSession handle)
{
    KENC_SESSION_OR_FAIL(handle);
    // The session may refuse to close; it then stays registered and its handle remains valid for
    // another try. SDK errors are negative and warnings positive, so a warning does not stop the
    // close and is reported as success.
    const mfxStatus status = session->Close();
    if (status < MFX_ERR_NONE)
        return status;
    // Removal must come before the delete. Once the memory is free, a new session could get the
    // same address, and a late removal would strike that one from the registry.
    OpenSessions::Instance().Remove(session);
    delete session;
    return MFX_ERR_NONE;
}

// The handle is judged before the output pointer, so when both are bad the answer is
// MFX_ERR_INVALID_HANDLE.
mfxStatus MFX_CDECL MFXQueryIMPL(mfxSession handle, mfxIMPL* impl)
{
    KENC_SESSION_OR_FAIL(handle);
    if (!impl)
        return MFX_ERR_NULL_PTR;
    *impl = session->Impl();
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXQueryVersion(mfxSession handle, mfxVersion* version)
{
    KENC_SESSION_OR_FAIL(handle);
    if (!version)
        return MFX_ERR_NULL_PTR;
    *version = session->Version();
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXJoinSession(mfxSession handle, mfxSession childHandle)
{
    KENC_SESSION_OR_FAIL(handle);
    // The child is looked up by hand, because a second use of the macro would declare session
    // twice.
    Session* child = Find(childHandle);
    if (!child)
        return MFX_ERR_INVALID_HANDLE;
    return session->Join(*child);
}

mfxStatus MFX_CDECL MFXDisjoinSession(mfxSession handle)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Disjoin();
}

// Opens a new session with the implementation, version and thread count of this one. Allocators,
// device handles and initialised stages are not carried over, and the two are not joined. A null
// clone pointer is refused by Open.
mfxStatus MFX_CDECL MFXCloneSession(mfxSession handle, mfxSession* clone)
{
    KENC_SESSION_OR_FAIL(handle);
    const mfxVersion version = session->Version();
    return Open(session->Impl(), &version, session->Threads(), clone);
}

mfxStatus MFX_CDECL MFXSetPriority(mfxSession handle, mfxPriority priority)
{
    KENC_SESSION_OR_FAIL(handle);
    // Just these three levels are accepted; a value between or beyond them is refused, not
    // rounded.
    if (priority != MFX_PRIORITY_LOW && priority != MFX_PRIORITY_NORMAL && priority != MFX_PRIORITY_HIGH)
        return MFX_ERR_UNSUPPORTED;
    session->SetPriority(priority);
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXGetPriority(mfxSession handle, mfxPriority* priority)
{
    KENC_SESSION_OR_FAIL(handle);
    if (!priority)
        return MFX_ERR_NULL_PTR;
    *priority = session->Priority();
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL MFXDoWork(mfxSession handle)
{
    // Checked even though the call is unsupported, so a bad handle is still reported as such.
    KENC_SESSION_OR_FAIL(handle);
    return MFX_ERR_UNSUPPORTED;  // no session is opened for external threads
}

mfxStatus MFX_CDECL MFXVideoCORE_SetBufferAllocator(mfxSession handle, mfxBufferAllocator* allocator)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->SetBufferAllocator(allocator);
}

mfxStatus MFX_CDECL MFXVideoCORE_SetFrameAllocator(mfxSession handle, mfxFrameAllocator* allocator)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->SetFrameAllocator(allocator);
}

mfxStatus MFX_CDECL MFXVideoCORE_SetHandle(mfxSession handle, mfxHandleType type, mfxHDL hdl)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->SetHandle(type, hdl);
}

mfxStatus MFX_CDECL MFXVideoCORE_GetHandle(mfxSession handle, mfxHandleType type, mfxHDL* hdl)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->GetHandle(type, hdl);
}

mfxStatus MFX_CDECL MFXVideoCORE_QueryPlatform(mfxSession handle, mfxPlatform* platform)
{
    KENC_SESSION_OR_FAIL(handle);
    // The core interface is a table of functions that take their instance as the first argument,
    // so the session is passed to its own entry.
    return session->CoreInterface()->QueryPlatform(session, platform);
}

mfxStatus MFX_CDECL MFXVideoCORE_SyncOperation(mfxSession handle, mfxSyncPoint syncp, mfxU32 wait)
{
    KENC_SESSION_OR_FAIL(handle);
    // The handle is only checked for being open; the wait itself goes by the sync point and is not
    // told the session.
    return mfx_runtime::WaitForSyncPoint(syncp, wait);
}

// This and the other encoder calls check the handle and pass the rest to the session's encoder as
// it came, null pointers included. The encoder's status goes back unchanged.
mfxStatus MFX_CDECL MFXVideoENCODE_Query(mfxSession handle, mfxVideoParam* in, mfxVideoParam* out)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().Query(in, out);
}

mfxStatus MFX_CDECL MFXVideoENCODE_QueryIOSurf(mfxSession handle, mfxVideoParam* par,
                                               mfxFrameAllocRequest* request)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().QueryIOSurf(par, request);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Init(mfxSession handle, mfxVideoParam* par)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().Init(par);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Reset(mfxSession handle, mfxVideoParam* par)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().Reset(par);
}

mfxStatus MFX_CDECL MFXVideoENCODE_Close(mfxSession handle)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().Close();
}

mfxStatus MFX_CDECL MFXVideoENCODE_GetVideoParam(mfxSession handle, mfxVideoParam* par)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().GetVideoParam(par);
}

mfxStatus MFX_CDECL MFXVideoENCODE_GetEncodeStat(mfxSession handle, mfxEncodeStat* stat)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->Encode().GetEncodeStat(stat);
}

mfxStatus MFX_CDECL MFXVideoENCODE_EncodeFrameAsync(mfxSession handle, mfxEncodeCtrl* ctrl,
                                                    mfxFrameSurface1* surface, mfxBitstream* bs,
                                                    mfxSyncPoint* syncp)
{
    KENC_SESSION_OR_FAIL(handle);
    // A null surface is how SDK callers drain buffered frames, so it must not be refused here.
    return session->Encode().EncodeFrameAsync(ctrl, surface, bs, syncp);
}

mfxStatus MFX_CDECL MFXVideoVPP_Query(mfxSession handle, mfxVideoParam* in, mfxVideoParam* out)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().Query(in, out);
}

// As a parameter, request[2] is a plain pointer, so the compiler does not enforce the size. By the
// SDK's contract the first entry is for input and the second for output.
mfxStatus MFX_CDECL MFXVideoVPP_QueryIOSurf(mfxSession handle, mfxVideoParam* par,
                                            mfxFrameAllocRequest request[2])
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().QueryIOSurf(par, request);
}

mfxStatus MFX_CDECL MFXVideoVPP_Init(mfxSession handle, mfxVideoParam* par)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().Init(par);
}

mfxStatus MFX_CDECL MFXVideoVPP_Reset(mfxSession handle, mfxVideoParam* par)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().Reset(par);
}

mfxStatus MFX_CDECL MFXVideoVPP_Close(mfxSession handle)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().Close();
}

mfxStatus MFX_CDECL MFXVideoVPP_GetVideoParam(mfxSession handle, mfxVideoParam* par)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().GetVideoParam(par);
}

mfxStatus MFX_CDECL MFXVideoVPP_GetVPPStat(mfxSession handle, mfxVPPStat* stat)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().GetVPPStat(stat);
}

// The auxiliary data has no name because it is not passed on; what the caller supplies there is
// left untouched.
mfxStatus MFX_CDECL MFXVideoVPP_RunFrameVPPAsync(mfxSession handle, mfxFrameSurface1* in,
                                                 mfxFrameSurface1* out, mfxExtVppAuxData*,
                                                 mfxSyncPoint* syncp)
{
    KENC_SESSION_OR_FAIL(handle);
    return session->VideoProcessing().RunFrameVPPAsync(in, out, syncp);
}

mfxStatus MFX_CDECL MFXVideoVPP_RunFrameVPPAsyncEx(mfxSession handle, mfxFrameSurface1*, mfxFrameSurface1*,
                                                   mfxFrameSurface1**, mfxSyncPoint*)
{
    // Only the handle is checked. None of the output pointers is written, so a caller must go by
    // the status.
    KENC_SESSION_OR_FAIL(handle);
    return MFX_ERR_UNSUPPORTED;  // the stage never chooses its output surfaces
}

mfxStatus MFX_CDECL MFXVideoUSER_Register(mfxSession handle, mfxU32 type, const mfxPlugin* par)
{
    KENC_SESSION_OR_FAIL(handle);
    if (!par)
        return MFX_ERR_NULL_PTR;
    // The type picks the part of the session that takes the plug-in. Other types, such as decoder
    // plug-ins, are refused. The null check comes first, so a null record with an unknown type
    // gives MFX_ERR_NULL_PTR.
    switch (type) {
    case MFX_PLUGINTYPE_VIDEO_GENERAL: return session->General().Register(*par);
    case MFX_PLUGINTYPE_VIDEO_ENCODE: return session->Encode().Register(*par);
    default: return MFX_ERR_UNSUPPORTED;
    }
}

mfxStatus MFX_CDECL MFXVideoUSER_Unregister(mfxSession handle, mfxU32 type)
{
    KENC_SESSION_OR_FAIL(handle);
    // The cases must match those of MFXVideoUSER_Register, or a plug-in could be registered and
    // not removed.
    switch (type) {
    case MFX_PLUGINTYPE_VIDEO_GENERAL: return session->General().Unregister();
    case MFX_PLUGINTYPE_VIDEO_ENCODE: return session->Encode().Unregister();
    default: return MFX_ERR_UNSUPPORTED;
    }
}

mfxStatus MFX_CDECL MFXVideoUSER_GetPlugin(mfxSession handle, mfxU32 type, mfxPlugin* par)
{
    KENC_SESSION_OR_FAIL(handle);
    if (!par)
        return MFX_ERR_NULL_PTR;
    // Asks the same part that MFXVideoUSER_Register would have used for this type.
    switch (type) {
    case MFX_PLUGINTYPE_VIDEO_GENERAL: return session->General().GetPlugin(par);
    case MFX_PLUGINTYPE_VIDEO_ENCODE: return session->Encode().GetPlugin(par);
    default: return MFX_ERR_UNSUPPORTED;
    }
}

mfxStatus MFX_CDECL MFXVideoUSER_ProcessFrameAsync(mfxSession handle, const mfxHDL* in, mfxU32 in_num,
                                                   const mfxHDL* out, mfxU32 out_num, mfxSyncPoint* syncp)
{
    KENC_SESSION_OR_FAIL(handle);
    // Frames go to the general plug-in alone; an encoder plug-in is reached through
    // MFXVideoENCODE_EncodeFrameAsync. The arrays and their counts are passed on unchecked.
    return session->General().ProcessFrameAsync(in, in_num, out, out_num, syncp);
}

}  // extern "C"
