// The task bookkeeping and the call record that every SDK function shares, and the checks and parameter
// copies of the encoder and the pre-processing stage.

#include "tests/support/scripted_runtime/runtime_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// Holds the one process-wide state and carries each call through it. A CallScope locks the state,
// records the call and picks its rule; Start resolves the session or settles an early answer, and
// Done writes the final status into the record. Encode tasks keep their input surface locked until
// CompleteTask delivers the bytes or AbortEncodeTasks drops them. The state's own methods take no
// lock, so their callers must hold the mutex.
RuntimeState& RuntimeState::Get()
{
    // Never destroyed, so that code under test may still call in while the process ends.
    static RuntimeState* state = new RuntimeState;
    return *state;
}

void RuntimeState::Reset()
{
    hardware = false;
    hardwareImpl = MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D9;
    // The minor number comes first in mfxVersion, so this is 1.35.
    apiVersion = {{35, 1}};
    plugins = {{MFX_PLUGINID_HEVCE_SW, ScriptedRuntime::On::AnySession}};
    rules.clear();
    encoderDelay = 0;
    encoderSurfaces = 4;
    vppSurfaces = 3;
    keyFramePrefix.clear();
    holdSurfaces = false;
    holdTasks = false;
    inspector = nullptr;
    calls.clear();
    occurrences.clear();
    sessions.clear();
    tasks.clear();
    heldLocks.clear();
}

// Compares the handle only as a key and never dereferences it, so a closed or made-up session
// gives null.
_mfxSession* RuntimeState::Find(mfxSession session)
{
    const auto found = sessions.find(session);
    return found == sessions.end() ? nullptr : found->second.get();
}

_mfxSyncPoint* RuntimeState::NewTask(mfxSession session)
{
    // Each task has its own allocation because its address is the sync point, which must not move
    // when the vector grows.
    tasks.push_back(std::make_unique<_mfxSyncPoint>());
    tasks.back()->session = session;
    return tasks.back().get();
}

void RuntimeState::Lock(mfxFrameSurface1* surface)
{
    // Atomic because the record belongs to the caller, whose threads can look at Locked without
    // holding this mutex.
    if (surface)
        std::atomic_ref<mfxU16>(surface->Data.Locked).fetch_add(1);
}

void RuntimeState::Unlock(mfxFrameSurface1* surface)
{
    if (!surface)
        return;
    // A surface unlocked twice while held gets two entries, so the release later lowers its count
    // by two.
    if (holdSurfaces)
        heldLocks.push_back(surface);
    else
        std::atomic_ref<mfxU16>(surface->Data.Locked).fetch_sub(1);
}

void RuntimeState::CompleteTask(_mfxSyncPoint* task)
{
    // A second completion must not append the bytes or lower the lock again.
    if (task->done)
        return;
    task->done = true;
    if (mfxBitstream* bs = task->bitstream) {
        // New data goes after what the bitstream already holds: with offset 100, length 50 and 20
        // new bytes, MaxLength must be at least 170. The sum is made in size_t so that 32-bit
        // fields cannot wrap.
        const size_t end = size_t{bs->DataOffset} + bs->DataLength;
        if (!bs->Data || end + task->bytes.size() > bs->MaxLength) {
            task->result = MFX_ERR_NOT_ENOUGH_BUFFER;
        } else {
            std::memcpy(bs->Data + end, task->bytes.data(), task->bytes.size());
            bs->DataLength += static_cast<mfxU32>(task->bytes.size());
            bs->TimeStamp = static_cast<mfxU64>(task->timeStamp);
            bs->DecodeTimeStamp = task->timeStamp;
            bs->PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
            bs->FrameType =
                static_cast<mfxU16>(task->key ? MFX_FRAMETYPE_I | MFX_FRAMETYPE_IDR | MFX_FRAMETYPE_REF
                                              : MFX_FRAMETYPE_P | MFX_FRAMETYPE_REF);
        }
    }
    // The surface is given back even when the bitstream was too small.
    Unlock(task->surface);
    task->surface = nullptr;
    // Looked up again rather than trusted, since the session may no longer be in the map.
    if (_mfxSession* session = Find(task->session)) {
        std::erase(session->encodeTasks, task);
        if (task->bitstream && task->result == MFX_ERR_NONE) {
            ++session->framesEncoded;
            session->bitsEncoded += 8 * task->bytes.size();
        }
    }
}

void RuntimeState::AbortEncodeTasks(_mfxSession* session)
{
    // CompleteTask is not used here because it erases from the list being walked. Marking the task
    // done makes a later CompleteTask leave it alone, so no bytes are written.
    for (_mfxSyncPoint* task : session->encodeTasks) {
        task->done = true;
        task->result = MFX_ERR_ABORTED;
        Unlock(task->surface);
        task->surface = nullptr;
    }
    session->encodeTasks.clear();
    // Delayed frames have no task yet but hold a surface lock too.
    for (const PendingFrame& frame : session->delayed)
        Unlock(frame.surface);
    session->delayed.clear();
}

CallScope::CallScope(const char* name, mfxSession session) : state(RuntimeState::Get()), m_Lock(state.mutex)
{
    m_Record.name = name;
    m_Record.session = session;
    m_Index = state.calls.size();
    // Stored at once, so the record is ordered by when calls began. Other calls may be added while
    // the lock is released, which is why Done goes back by index.
    state.calls.push_back(m_Record);
    const int occurrence = ++state.occurrences[m_Record.name];
    for (const AnswerRule& rule : state.rules) {
        // No break, so the last match wins: after FailFrom at 2 and then Answer at 3, occurrence 3
        // follows the Answer rule and 4 the failure.
        if (rule.call == m_Record.name && rule.first <= occurrence && occurrence <= rule.last)
            m_Rule = &rule;
    }
}

void CallScope::Param(const mfxVideoParam* par)
{
    if (!par)
        return;
    m_Record.param = *par;
    // A null entry is recorded as 0, which keeps the later ids in their positions.
    for (mfxU16 i = 0; par->ExtParam && i < par->NumExtParam; ++i)
        m_Record.extBuffers.push_back(par->ExtParam[i] ? par->ExtParam[i]->BufferId : 0);
}

void CallScope::Surface(mfxFrameSurface1* surface)
{
    m_Record.in = surface;
    if (!surface)
        return;
    m_Record.surface = *surface;
    m_Record.timeStamp = surface->Data.TimeStamp;
    // Copied before unlocking, so the script can replace the inspector while it runs. The mutex is
    // not recursive, so an inspector using the script would deadlock if it stayed locked.
    if (const ScriptedRuntime::SurfaceInspector inspector = state.inspector) {
        Unlock();
        inspector(m_Record.name, *surface);
        Relock();
    }
}

std::optional<mfxStatus> CallScope::Failure() const
{
    if (m_Rule && !m_Rule->perform)
        return m_Rule->status;
    return std::nullopt;
}

_mfxSession* CallScope::Start(bool _mfxSession::*open)
{
    // The scripted failure comes first, so it is answered even for an invalid session or a closed
    // stage.
    if (auto failure = Failure()) {
        m_Answer = *failure;
        return nullptr;
    }
    _mfxSession* session = state.Find(m_Record.session);
    if (!session) {
        m_Answer = MFX_ERR_INVALID_HANDLE;
        return nullptr;
    }
    if (open && !(session->*open)) {
        m_Answer = MFX_ERR_NOT_INITIALIZED;
        return nullptr;
    }
    return session;
}

mfxStatus CallScope::Done(mfxStatus status)
{
    // Errors are negative and warnings positive, so an Answer rule replaces a success or a warning
    // but never hides a real error.
    if (m_Rule && m_Rule->perform && status >= MFX_ERR_NONE)
        status = m_Rule->status;
    m_Record.status = status;
    state.calls[m_Index] = m_Record;
    return status;
}

bool IsSupportedFourCC(mfxU32 fourcc)
{
    switch (fourcc) {
    case MFX_FOURCC_NV12:
    case MFX_FOURCC_YV12:
    case MFX_FOURCC_YUY2:
    case MFX_FOURCC_UYVY:
    case MFX_FOURCC_RGB4: return true;
    default: return false;
    }
}

bool HasValidGeometry(const mfxFrameInfo& info)
{
    // The 16-bit fields are added as int: 65535 + 1 gives 65536 and fails, instead of wrapping to
    // 0.
    return info.Width && info.Height && info.CropX + info.CropW <= info.Width &&
           info.CropY + info.CropH <= info.Height && info.FrameRateExtN && info.FrameRateExtD;
}

void KeepParams(const mfxVideoParam& from, mfxVideoParam& kept)
{
    kept = from;
    kept.ExtParam = nullptr;
    kept.NumExtParam = 0;
}

void CopyParams(const mfxVideoParam& from, mfxVideoParam& to)
{
    // Saved first, because the assignment overwrites the caller's pointer and count with the
    // stage's cleared ones.
    mfxExtBuffer** ext = to.ExtParam;
    const mfxU16 count = to.NumExtParam;
    to = from;
    to.ExtParam = ext;
    to.NumExtParam = count;
}

mfxStatus AnswerVideoParam(const char* name, mfxSession session, mfxVideoParam* par, bool _mfxSession::*open,
                           mfxVideoParam _mfxSession::*params)
{
    CallScope call(name, session);
    _mfxSession* s = call.Start(open);
    if (!s)
        return call.Answered();
    // Checked after Start, so a null par on a closed stage answers MFX_ERR_NOT_INITIALIZED.
    if (!par)
        return call.Done(MFX_ERR_NULL_PTR);
    CopyParams(s->*params, *par);
    return call.Done(MFX_ERR_NONE);
}
