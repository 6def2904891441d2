/*
 * Builds and tears down what the encoder core runs on: the Media SDK session, the encoder and
 * pre-processing stages bound to it, and the extension buffers their parameters point at. The
 * constructor stores the codec and API version and then lets SetAcceleration open the session, so
 * a failure leaves an object without stages that EncodeFrame, Init and Reset refuse. An allocator
 * may be attached afterwards, and FrameAllocator decides which one the rest of the core uses. The
 * destructor undoes everything, starting with the delivery thread because it uses all the rest.
 */
#include "engine/core/base_encoder.h"

#include <cstring>
#include <new>

#include "common/trace/trace.h"
#include "engine/core/base_encoder_lock.h"
#include "engine/core/own_converter.h"
#include "engine/params/media_utils.h"

namespace {

constexpr DWORD LOCK_SPIN_COUNT = 0x80000400;

// Zeroing the whole structure leaves each field that is not set later at 0, which the SDK reads as
// unspecified. T must be a plain SDK structure that starts with its Header.
template <class T>
void InitExtBuffer(T& buffer, mfxU32 id)
{
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.Header.BufferId = id;
    buffer.Header.BufferSz = sizeof(buffer);
}

}  // namespace

// A constructor cannot return a status, so the result of SetAcceleration goes to *pStatus when the
// caller passes one.
CBaseEncoder::CBaseEncoder(mfxU32 codecId, mfxU16 apiMinor, mfxU16 apiMajor, mfxStatus* pStatus)
    : m_EncoderParams{},
      m_pEncoderExtParam(nullptr),
      m_AvcCodingOption{},
      m_CscOptions{},
      m_VppParams{},
      m_pVppExtParam(nullptr),
      m_VppExclusions{},
      m_VppExcludedAlgorithms{},
      m_pLowLatencyExtParam(nullptr),
      m_LowLatencyOption{},
      m_pmfxENC(nullptr),
      m_pVpp(nullptr),
      m_pSurfaces(nullptr),
      m_nSuggestedSurfaces(0),
      m_nSurfaces(0),
      m_pExternalAllocator(nullptr),
      m_pOwnAllocator(nullptr),
      m_AllocResponse{},
      m_pNotifier(nullptr),
      m_hDeliveryThread(nullptr),
      m_EncoderState(ENCODER_STATE_RUNNING),
      m_csLock{},
      m_bUseVpp(0),
      m_bUseConverter(0),
      m_bPartialAcceleration(0),
      m_bInitialized(0),
      m_bSessionShared(0),
      m_bInputHeld(0),
      m_bExternalSurfaces(0),
      m_ApiVersion{},
      m_bFlushing(0),
      m_pConverter(nullptr),
      m_StickyError(MFX_ERR_NONE)
{
    m_EncoderParams.mfx.CodecId = codecId;
    if (codecId == MFX_CODEC_AVC) {
        // The parameter block points at a member of this object, so a plain copy of another block
        // over m_EncoderParams loses the link. Init and InternalReset set it again after such
        // copies.
        m_pEncoderExtParam = &m_AvcCodingOption.Header;
        m_EncoderParams.ExtParam = &m_pEncoderExtParam;
        m_EncoderParams.NumExtParam = 1;
        InitExtBuffer(m_AvcCodingOption, MFX_EXTBUFF_CODING_OPTION);
        m_AvcCodingOption.AUDelimiter = MFX_CODINGOPTION_OFF;
    }
    // The version has to be stored before SetAcceleration, which passes it to the session and to
    // the HEVC plug-in.
    m_ApiVersion.Minor = apiMinor;
    m_ApiVersion.Major = apiMajor;

    const mfxStatus sts = SetAcceleration();
    if (pStatus) {
        *pStatus = sts;
    }
    InitializeCriticalSectionAndSpinCount(&m_csLock, LOCK_SPIN_COUNT);

    InitExtBuffer(m_VppExclusions, MFX_EXTBUFF_VPP_DONOTUSE);
    m_VppExcludedAlgorithms[0] = MFX_EXTBUFF_VPP_DENOISE;
    m_VppExcludedAlgorithms[1] = MFX_EXTBUFF_VPP_SCENE_ANALYSIS;
    m_VppExcludedAlgorithms[2] = MFX_EXTBUFF_VPP_DETAIL;
    m_VppExcludedAlgorithms[3] = MFX_EXTBUFF_VPP_PROCAMP;
    m_VppExclusions.NumAlg = 2;
    m_VppExclusions.AlgList = m_VppExcludedAlgorithms;
    m_pVppExtParam = &m_VppExclusions.Header;

    // Prepared here and used by InternalReset only when the encoder works without look-behind
    // queues: AsyncDepth 1 and GopRefDist 1.
    InitExtBuffer(m_LowLatencyOption, MFX_EXTBUFF_CODING_OPTION);
    m_LowLatencyOption.MaxDecFrameBuffering = 1;
    m_pLowLatencyExtParam = &m_LowLatencyOption.Header;
}

// Stop comes first because the delivery thread takes m_csLock and waits on the session. The two
// stages are deleted before the session they were created on is closed.
CBaseEncoder::~CBaseEncoder()
{
    Stop();
    DeleteCriticalSection(&m_csLock);
    delete m_pmfxENC;
    m_pmfxENC = nullptr;
    delete m_pVpp;
    m_pVpp = nullptr;
    delete m_pOwnAllocator;
    m_pOwnAllocator = nullptr;
    m_UserPlugin.Unload();
    TracePrintf("\n~CBaseEncoder: CloseSession(%x)",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(static_cast<mfxSession>(m_Session))));
    m_Session.Close();
    delete m_pConverter;
    m_pConverter = nullptr;
    m_HeldInputs.clear();
    m_SubmittedBitstreams.clear();
    m_BitstreamPool.ReleaseAll();
}

// Can be called again: it drops the old stages and session first. On any failure both stage
// pointers stay null.
mfxStatus CBaseEncoder::SetAcceleration()
{
    delete m_pmfxENC;
    m_pmfxENC = nullptr;
    delete m_pVpp;
    m_pVpp = nullptr;
    if (static_cast<mfxSession>(m_Session)) {
        // What was loaded into the old session goes with it; its handle is not used again.
        m_UserPlugin.Unload();
        m_Session.Close();
    }

    mfxIMPL impl = MFX_IMPL_AUTO_ANY;
    mfxStatus sts = m_Session.Init(impl, &m_ApiVersion);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    if (m_EncoderParams.mfx.CodecId == MFX_CODEC_HEVC) {
        sts = m_UserPlugin.LoadUserPlugin(&m_Session, &impl, &m_ApiVersion);
        TracePrintf("\nCBaseEncoder.SetAcceleration(%x), LoadUserPlugin(session %x) returned %s",
                    static_cast<unsigned>(impl),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(static_cast<mfxSession>(m_Session))),
                    GetMfxStatusName(sts));
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
    }
    // Warnings end here too, since the stages are created only after exactly MFX_ERR_NONE. For
    // HEVC the status tested is that of the plug-in load, which has replaced the session's.
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    m_pmfxENC = new (std::nothrow) MFXVideoENCODE(m_Session);
    m_pVpp = new (std::nothrow) MFXVideoMultiVPP(m_Session);
    // Both stages exist or neither does, which lets Reset test the encoder alone.
    if (!m_pmfxENC || !m_pVpp) {
        delete m_pmfxENC;
        m_pmfxENC = nullptr;
        delete m_pVpp;
        m_pVpp = nullptr;
        return MFX_ERR_MEMORY_ALLOC;
    }
    return MFX_ERR_NONE;
}

mfxStatus CBaseEncoder::QueryImplementation(mfxIMPL* pImpl)
{
    return m_Session.QueryIMPL(pImpl);
}

// The first allocator stays: a later one, or null, is ignored and still answered with
// MFX_ERR_NONE. The core does not delete it, so it must outlive the core, whose Close may free
// frames through it.
mfxStatus CBaseEncoder::AttachAllocator(MFXFrameAllocator* pAllocator)
{
    if (m_pExternalAllocator || !pAllocator) {
        return MFX_ERR_NONE;
    }
    m_pExternalAllocator = pAllocator;
    mfxStatus sts = m_Session.SetFrameAllocator(pAllocator->GetRecord());
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    // Frames in Direct3D surfaces can be reached only through the device manager that created
    // them, so the session is given that handle as well.
    if (auto* d3d = dynamic_cast<D3DFrameAllocator*>(pAllocator)) {
        sts = m_Session.SetHandle(MFX_HANDLE_D3D9_DEVICE_MANAGER, d3d->GetDeviceManager());
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
    }
    return MFX_ERR_NONE;
}

// The core's own allocator takes precedence over the attached one. The result is null when there
// is neither, and Close tests for that.
MFXFrameAllocator* CBaseEncoder::FrameAllocator() const
{
    return m_pOwnAllocator ? static_cast<MFXFrameAllocator*>(m_pOwnAllocator) : m_pExternalAllocator;
}

mfxStatus CBaseEncoder::QuerySpsPps(MFXVideoENCODE* pEncoder, mfxU32 codecId)
{
    if (!pEncoder) {
        return MFX_ERR_NULL_PTR;
    }
    mfxU8 sps[512] = {};
    mfxU8 pps[512] = {};
    mfxExtCodingOptionSPSPPS sets{};
    sets.Header.BufferId = MFX_EXTBUFF_CODING_OPTION_SPSPPS;
    sets.Header.BufferSz = sizeof(sets);
    sets.SPSBuffer = sps;
    sets.SPSBufSize = sizeof(sps);
    sets.PPSBuffer = pps;
    sets.PPSBufSize = sizeof(pps);
    mfxExtBuffer* list[] = {&sets.Header};
    mfxVideoParam par{};
    par.mfx.CodecId = codecId;
    par.ExtParam = list;
    par.NumExtParam = 1;
    return pEncoder->GetVideoParam(&par);
}
