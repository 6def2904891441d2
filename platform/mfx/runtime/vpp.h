// The session's video pre-processing in system memory: NV12, YV12, YUY2 and RGB4 frames to NV12 of the same
// size, and a change of frame rate by dropping frames (MFX_ERR_MORE_DATA) or repeating them
// (MFX_ERR_MORE_SURFACE). Parameters that ask for anything else are refused at Query and Init.
#pragma once

#include <mfxvideo.h>

#include <mutex>

namespace mfx_runtime {

class Session;

class Vpp {
public:
    explicit Vpp(Session& session) : m_Session(session) {}

    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out);
    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2]);
    mfxStatus Init(mfxVideoParam* par);
    mfxStatus Reset(mfxVideoParam* par);
    mfxStatus Close();
    mfxStatus GetVideoParam(mfxVideoParam* par);
    mfxStatus GetVPPStat(mfxVPPStat* stat);
    mfxStatus RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxSyncPoint* syncp);
    bool IsInitialized();

private:
    void SetRates();
    // How many outputs the next input gives, and moves on to the input after it.
    mfxU64 TakeInput();

    Session& m_Session;
    std::mutex m_Mutex;
    bool m_Initialized = false;
    mfxVideoParam m_Par{};
    // Frame-rate conversion: output frames per input frame = p / q = m_Whole + m_Fraction / m_Unit. Input n
    // gives ceil((n + 1) p / q) - ceil(n p / q) outputs; m_Remainder carries the part below one output.
    mfxU64 m_Whole = 1;
    mfxU64 m_Fraction = 0;
    mfxU64 m_Unit = 1;
    mfxU64 m_Remainder = 0;
    mfxU64 m_OutputsLeft = 0;  // outputs still to give for the current input
    mfxU64 m_OutputIndex = 0;  // of the current input
    mfxU32 m_FramesIn = 0;
    mfxU32 m_FramesOut = 0;
};

}  // namespace mfx_runtime
