/*
 * Ties a session's frame memory, device handles, components and tasks together. The free functions
 * at the top fill the callback table handed to plug-ins, and those that need the session recover
 * it from pthis. Frame calls go to the runtime's own memory or to the application's allocator,
 * depending on who owns the id. Tasks reach the scheduler through counted uses, and Join and
 * Disjoin replace it only while that count is zero. Both take their locks in one order:
 * g_Topology, then the swap, then the m_Mutex of the two sessions.
 */
#include "platform/mfx/runtime/session.h"

#include <algorithm>
#include <cstring>

#include "platform/mfx/runtime/mapped_surface.h"

namespace mfx_runtime {
namespace {

// Guards who is joined to whom, across all sessions.
std::mutex g_Topology;

// Relies on BuildCoreInterface having stored a Session pointer in both pthis fields; the callers
// test for null first.
Session& Of(mfxHDL pthis)
{
    return *static_cast<Session*>(pthis);
}

mfxStatus MFX_CDECL GetCoreParam(mfxHDL pthis, mfxCoreParam* par)
{
    if (!pthis || !par)
        return MFX_ERR_NULL_PTR;
    *par = {};
    par->Impl = Of(pthis).Impl();
    par->Version = Of(pthis).Version();
    par->NumWorkingThread = Of(pthis).Threads();
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL GetHandle(mfxHDL pthis, mfxHandleType type, mfxHDL* handle)
{
    return pthis ? Of(pthis).GetHandle(type, handle) : MFX_ERR_NULL_PTR;
}

mfxStatus MFX_CDECL IncreaseReferenceOf(mfxHDL, mfxFrameData* data)
{
    return IncreaseReference(data);
}

mfxStatus MFX_CDECL DecreaseReferenceOf(mfxHDL, mfxFrameData* data)
{
    return DecreaseReference(data);
}

mfxStatus MFX_CDECL CopyFrameOf(mfxHDL pthis, mfxFrameSurface1* destination, mfxFrameSurface1* source)
{
    if (!pthis || !destination || !source)
        return MFX_ERR_NULL_PTR;
    MappedSurface to(Of(pthis), *destination), from(Of(pthis), *source);
    if (to.Status() < MFX_ERR_NONE)
        return to.Status();
    if (from.Status() < MFX_ERR_NONE)
        return from.Status();
    return CopyFrame(to.View(), from.View());
}

// The planes of a frame, one after the other without gaps.
mfxStatus MFX_CDECL CopyBuffer(mfxHDL pthis, mfxU8* destination, mfxU32 size, mfxFrameSurface1* source)
{
    if (!pthis || !destination || !source)
        return MFX_ERR_NULL_PTR;
    // Stays alive until the return, since the planes found below point into the mapped memory.
    MappedSurface from(Of(pthis), *source);
    if (from.Status() < MFX_ERR_NONE)
        return from.Status() == MFX_ERR_NULL_PTR ? MFX_ERR_UNSUPPORTED : from.Status();
    PlaneLayout layout;
    const mfxFrameInfo& info = source->Info;
    GetPlanes(info.FourCC, info.Width, info.Height, from.View().Data, layout);
    // The total is compared before the first byte is written, so a short buffer stays untouched.
    // Two planes with rows of 64 bytes, 32 rows and 16 rows, need 2048 + 1024 = 3072 bytes; a size
    // of 3071 is refused.
    size_t bytes = 0;
    for (int i = 0; i < layout.count; ++i)
        bytes += layout.planes[i].rowBytes * layout.planes[i].rows;
    if (bytes > size)
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    for (int i = 0; i < layout.count; ++i) {
        const Plane& plane = layout.planes[i];
        // The source advances by its pitch and the destination by rowBytes, which drops the
        // padding at the end of the rows.
        for (size_t row = 0; row < plane.rows; ++row, destination += plane.rowBytes)
            std::memcpy(destination, plane.data + row * plane.pitch, plane.rowBytes);
    }
    return MFX_ERR_NONE;
}

// Without opaque memory, every surface is its own real surface.
mfxStatus MFX_CDECL MapOpaqueSurface(mfxHDL, mfxU32, mfxU32, mfxFrameSurface1**)
{
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus MFX_CDECL SameSurface(mfxHDL pthis, mfxFrameSurface1* surface, mfxFrameSurface1** result)
{
    if (!pthis || !surface || !result)
        return MFX_ERR_NULL_PTR;
    *result = surface;
    return MFX_ERR_NONE;
}

// A software session has no acceleration device to make.
mfxStatus MFX_CDECL CreateAccelerationDevice(mfxHDL pthis, mfxHandleType, mfxHDL* handle)
{
    if (!pthis || !handle)
        return MFX_ERR_NULL_PTR;
    *handle = nullptr;
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus MFX_CDECL GetFrameHandle(mfxHDL pthis, mfxFrameData* data, mfxHDL* handle)
{
    if (!pthis || !data || !handle)
        return MFX_ERR_NULL_PTR;
    return Of(pthis).GetFrameHandle(data->MemId, handle);
}

mfxStatus MFX_CDECL QueryPlatform(mfxHDL pthis, mfxPlatform* platform)
{
    if (!pthis || !platform)
        return MFX_ERR_NULL_PTR;
    *platform = {};
    return MFX_ERR_NONE;
}

mfxStatus MFX_CDECL AllocOf(mfxHDL pthis, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    return pthis ? Of(pthis).AllocFrames(request, response) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL LockOf(mfxHDL pthis, mfxMemId id, mfxFrameData* data)
{
    return pthis ? Of(pthis).LockFrame(id, data) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL UnlockOf(mfxHDL pthis, mfxMemId id, mfxFrameData* data)
{
    return pthis ? Of(pthis).UnlockFrame(id, data) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL GetHDLOf(mfxHDL pthis, mfxMemId id, mfxHDL* handle)
{
    if (!handle)
        return MFX_ERR_NULL_PTR;
    return pthis ? Of(pthis).GetFrameHandle(id, handle) : MFX_ERR_MEMORY_ALLOC;
}

mfxStatus MFX_CDECL FreeOf(mfxHDL pthis, mfxFrameAllocResponse* response)
{
    return pthis ? Of(pthis).FreeFrames(response) : MFX_ERR_MEMORY_ALLOC;
}

}  // namespace

// The components receive the session while it is still being built, and the core interface is
// filled in after their constructors, so these must not use it yet.
Session::Session(mfxIMPL impl, mfxVersion version, unsigned threads)
    : m_Impl(impl),
      m_Version(version),
      m_Threads(threads),
      m_Scheduler(std::make_shared<Scheduler>(threads)),
      m_Encoder(*this),
      m_Vpp(*this),
      m_General(*this)
{
    BuildCoreInterface();
}

// Members end in reverse order of declaration: the components first, then the frame memory and the
// reference to the scheduler. A joined session must have left its parent before, through Close or
// Disjoin, because the parent keeps a plain pointer to it.
Session::~Session() = default;

Session::SchedulerUse::SchedulerUse(Session& session) : m_Session(session)
{
    std::unique_lock lock(session.m_UseMutex);
    // A swap that is still waiting for older uses already blocks here, so new uses cannot put it
    // off forever. This is why a thread must not nest uses: the inner one would wait for the swap,
    // and the swap for the outer one.
    session.m_UsesChanged.wait(lock, [&] { return !session.m_Swapping; });
    ++session.m_Uses;
    // A plain pointer is enough: the session's reference is not replaced until m_Uses is back at
    // zero.
    m_Scheduler = session.m_Scheduler.get();
}

Session::SchedulerUse::~SchedulerUse()
{
    {
        std::lock_guard lock(m_Session.m_UseMutex);
        --m_Session.m_Uses;
    }
    // Wakes all waiters, as uses and swaps wait on the same condition variable for different
    // things.
    m_Session.m_UsesChanged.notify_all();
}

// Holds a session's new uses of its scheduler back, once those under way have ended, while it lives.
class Session::SwapGuard {
public:
    explicit SwapGuard(Session& session) : m_Session(session)
    {
        std::unique_lock lock(session.m_UseMutex);
        // One swap at a time: a second one waits until the first has cleared the flag.
        session.m_UsesChanged.wait(lock, [&] { return !session.m_Swapping; });
        // Set before waiting for the count. With two uses under way, a third is held back while
        // the count falls from 2 to 0, and then the constructor returns.
        session.m_Swapping = true;
        session.m_UsesChanged.wait(lock, [&] { return session.m_Uses == 0; });
    }
    ~SwapGuard()
    {
        {
            std::lock_guard lock(m_Session.m_UseMutex);
            m_Session.m_Swapping = false;
        }
        m_Session.m_UsesChanged.notify_all();
    }
    SwapGuard(const SwapGuard&) = delete;
    SwapGuard& operator=(const SwapGuard&) = delete;

private:
    Session& m_Session;
};

void Session::BuildCoreInterface()
{
    mfxCoreInterface& core = m_CoreInterface;
    core.pthis = this;
    core.FrameAllocator.pthis = this;
    core.FrameAllocator.Alloc = AllocOf;
    core.FrameAllocator.Lock = LockOf;
    core.FrameAllocator.Unlock = UnlockOf;
    core.FrameAllocator.GetHDL = GetHDLOf;
    core.FrameAllocator.Free = FreeOf;
    core.GetCoreParam = GetCoreParam;
    // Qualified because inside a member function the bare name finds Session::GetHandle, which
    // hides the free function; the same holds for GetFrameHandle below.
    core.GetHandle = mfx_runtime::GetHandle;
    core.IncreaseReference = IncreaseReferenceOf;
    core.DecreaseReference = DecreaseReferenceOf;
    core.CopyFrame = CopyFrameOf;
    core.CopyBuffer = CopyBuffer;
    core.MapOpaqueSurface = MapOpaqueSurface;
    core.UnmapOpaqueSurface = MapOpaqueSurface;
    core.GetRealSurface = SameSurface;
    core.GetOpaqueSurface = SameSurface;
    core.CreateAccelerationDevice = CreateAccelerationDevice;
    core.GetFrameHandle = mfx_runtime::GetFrameHandle;
    core.QueryPlatform = QueryPlatform;
}

mfxStatus Session::Join(Session& child)
{
    // Declared before the locks so that it is destroyed after them: releasing the child's old
    // scheduler may end its threads, which should not happen under g_Topology or a session's
    // mutex.
    std::shared_ptr<Scheduler> replaced;
    std::lock_guard topology(g_Topology);
    // Keeps the tree one level deep: a parent has no parent, and a child has neither a parent nor
    // children.
    if (&child == this || m_Parent || child.m_Parent || !child.m_Children.empty())
        return MFX_ERR_UNSUPPORTED;
    // No submission of the child's may reach its own scheduler once the check has found it idle.
    const SwapGuard swap(child);
    if (child.m_Scheduler->Pending(&child))
        return MFX_WRN_IN_EXECUTION;
    // Locks both mutexes without risk of deadlock, whichever order another thread takes them in.
    std::scoped_lock lock(m_Mutex, child.m_Mutex);
    replaced = std::move(child.m_Scheduler);
    child.m_Scheduler = m_Scheduler;
    child.m_Parent = this;
    m_Children.push_back(&child);
    return MFX_ERR_NONE;
}

mfxStatus Session::Disjoin()
{
    std::lock_guard topology(g_Topology);
    if (!m_Parent)
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    // Made before the swap is locked: starting its threads takes a while.
    auto own = std::make_shared<Scheduler>(m_Threads);
    const SwapGuard swap(*this);
    // Counts this session's tasks alone; those of the parent and of its other children may go on
    // running. On this return the new scheduler is dropped unused and the session stays joined.
    if (m_Scheduler->Pending(this))
        return MFX_WRN_IN_EXECUTION;
    std::scoped_lock lock(m_Mutex, m_Parent->m_Mutex);
    std::erase(m_Parent->m_Children, this);
    m_Parent = nullptr;
    // Drops one reference to the shared scheduler, which the parent still holds, so its threads
    // keep running.
    m_Scheduler = std::move(own);
    return MFX_ERR_NONE;
}

mfxStatus Session::Close()
{
    {
        // Held for the test alone, not during the waits below, which can last as long as the tasks
        // do.
        std::lock_guard topology(g_Topology);
        if (!m_Children.empty())
            return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    m_Encoder.Unregister();
    m_General.Unregister();
    m_Vpp.Close();
    // The use lasts until the end of this statement, so no join or disjoin can replace the
    // scheduler during the wait.
    UseScheduler()->WaitForOwner(this);
    std::lock_guard topology(g_Topology);
    if (m_Parent) {
        std::scoped_lock lock(m_Mutex, m_Parent->m_Mutex);
        std::erase(m_Parent->m_Children, this);
        m_Parent = nullptr;
    }
    return MFX_ERR_NONE;
}

bool Session::AnyComponentInitialized()
{
    return m_Encoder.IsInitialized() || m_Vpp.IsInitialized();
}

// Null takes the allocator away. GetHDL may be missing, since GetFrameHandle tests for it before
// the call.
mfxStatus Session::SetFrameAllocator(const mfxFrameAllocator* allocator)
{
    if (allocator && (!allocator->Alloc || !allocator->Lock || !allocator->Unlock || !allocator->Free))
        return MFX_ERR_NULL_PTR;
    // Frames already handed out came from the allocator in place.
    if (AnyComponentInitialized())
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    std::lock_guard lock(m_Mutex);
    m_HasAllocator = allocator != nullptr;
    m_Allocator = allocator ? *allocator : mfxFrameAllocator{};
    return MFX_ERR_NONE;
}

mfxStatus Session::SetBufferAllocator(const mfxBufferAllocator* allocator)
{
    if (allocator && (!allocator->Alloc || !allocator->Lock || !allocator->Unlock || !allocator->Free))
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    m_HasBufferAllocator = allocator != nullptr;
    m_BufferAllocator = allocator ? *allocator : mfxBufferAllocator{};
    return MFX_ERR_NONE;
}

mfxStatus Session::AllocFrames(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    if (!request || !response)
        return MFX_ERR_NULL_PTR;
    mfxFrameAllocator allocator;
    // Having an allocator is not enough: a request without MFX_MEMTYPE_EXTERNAL_FRAME is served
    // from the runtime's own memory even then.
    if (ApplicationAllocator(allocator) && (request->Type & MFX_MEMTYPE_EXTERNAL_FRAME))
        return allocator.Alloc(allocator.pthis, request, response);
    return m_OwnFrames.Alloc(*request, *response);
}

// Copies under the lock so that callers can run the callbacks without it; m_Mutex is not
// recursive, and a callback that came back into the session would otherwise deadlock.
bool Session::ApplicationAllocator(mfxFrameAllocator& allocator)
{
    std::lock_guard lock(m_Mutex);
    allocator = m_Allocator;
    return m_HasAllocator;
}

mfxStatus Session::LockFrame(mfxMemId id, mfxFrameData* data)
{
    if (!data)
        return MFX_ERR_NULL_PTR;
    // Asks the runtime's own memory first, so callers may pass ids of either origin; an id it does
    // not own is an error when there is no application allocator.
    if (m_OwnFrames.Owns(id))
        return m_OwnFrames.Lock(id, data);
    mfxFrameAllocator allocator;
    if (!ApplicationAllocator(allocator))
        return MFX_ERR_INVALID_HANDLE;
    return allocator.Lock(allocator.pthis, id, data);
}

mfxStatus Session::UnlockFrame(mfxMemId id, mfxFrameData* data)
{
    if (m_OwnFrames.Owns(id))
        return m_OwnFrames.Unlock(id, data);
    mfxFrameAllocator allocator;
    if (!ApplicationAllocator(allocator))
        return MFX_ERR_INVALID_HANDLE;
    return allocator.Unlock(allocator.pthis, id, data);
}

mfxStatus Session::GetFrameHandle(mfxMemId id, mfxHDL* handle)
{
    if (!handle)
        return MFX_ERR_NULL_PTR;
    if (m_OwnFrames.Owns(id))
        return MFX_ERR_UNSUPPORTED;  // system memory has no handle
    mfxFrameAllocator allocator;
    if (!ApplicationAllocator(allocator))
        return MFX_ERR_INVALID_HANDLE;
    return allocator.GetHDL ? allocator.GetHDL(allocator.pthis, id, handle) : MFX_ERR_UNSUPPORTED;
}

mfxStatus Session::FreeFrames(mfxFrameAllocResponse* response)
{
    if (!response)
        return MFX_ERR_NULL_PTR;
    // The first id decides for the whole response, because AllocFrames gives a request to a single
    // allocator. A response without ids goes on to the application's allocator, or fails with
    // MFX_ERR_INVALID_HANDLE without one.
    if (response->mids && response->NumFrameActual && m_OwnFrames.Owns(response->mids[0]))
        return m_OwnFrames.Free(*response);
    mfxFrameAllocator allocator;
    if (!ApplicationAllocator(allocator))
        return MFX_ERR_INVALID_HANDLE;
    return allocator.Free(allocator.pthis, response);
}

mfxStatus Session::SetHandle(mfxHandleType type, mfxHDL handle)
{
    if (!handle)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    // emplace leaves an existing entry alone: setting the same handle again succeeds, while a
    // different one for that type is refused and the first stays.
    auto [entry, added] = m_Handles.emplace(type, handle);
    return added || entry->second == handle ? MFX_ERR_NONE : MFX_ERR_UNDEFINED_BEHAVIOR;
}

mfxStatus Session::GetHandle(mfxHandleType type, mfxHDL* handle)
{
    if (!handle)
        return MFX_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    auto entry = m_Handles.find(type);
    if (entry == m_Handles.end())
        return MFX_ERR_NOT_FOUND;
    *handle = entry->second;
    return MFX_ERR_NONE;
}

}  // namespace mfx_runtime
