// A copy of a surface record whose memory is mapped for as long as the copy lives. The caller's record is
// left as it is, so several tasks may map one surface at the same time. Used on the scheduler's threads.
#pragma once

#include <mfxvideo.h>

#include "platform/mfx/runtime/frame_memory.h"
#include "platform/mfx/runtime/session.h"

namespace mfx_runtime {

inline bool IsMapped(const mfxFrameSurface1& surface)
{
    PlaneLayout layout;
    return GetPlanes(surface.Info.FourCC, surface.Info.Width, surface.Info.Height, surface.Data, layout);
}

class MappedSurface {
public:
    MappedSurface(Session& session, const mfxFrameSurface1& surface) : m_Session(session), m_View(surface)
    {
        if (IsMapped(surface)) {
            m_Status = MFX_ERR_NONE;
        } else if (surface.Data.MemId) {
            const mfxStatus status = session.LockFrame(surface.Data.MemId, &m_View.Data);
            m_Locked = status >= MFX_ERR_NONE;
            m_Status = m_Locked && IsMapped(m_View) ? MFX_ERR_NONE : MFX_ERR_LOCK_MEMORY;
        }
    }
    ~MappedSurface()
    {
        if (m_Locked)
            m_Session.UnlockFrame(m_View.Data.MemId, &m_View.Data);
    }
    MappedSurface(const MappedSurface&) = delete;
    MappedSurface& operator=(const MappedSurface&) = delete;

    // MFX_ERR_NULL_PTR for a surface without memory, MFX_ERR_LOCK_MEMORY when it cannot be mapped.
    mfxStatus Status() const { return m_Status; }
    mfxFrameSurface1& View() { return m_View; }

private:
    Session& m_Session;
    mfxFrameSurface1 m_View;
    mfxStatus m_Status = MFX_ERR_NULL_PTR;
    bool m_Locked = false;
};

}  // namespace mfx_runtime
