// The encoder core that both host engines own: one Media SDK session with the encoder and pre-processing
// stages opened on it, the HEVC encoder plug-in loaded into it, the input surfaces and their allocator, the
// bitstream pool, the own colour converter when one is needed, and the delivery thread.
//
// Threads: the engine's host thread constructs, initialises, submits (EncodeFrame), stops and destroys the
// core; the delivery thread hands finished bitstreams to the INotifier. m_csLock guards the lists, the pool
// and Close and is never held across an SDK wait, a conversion, a notification or a sleep. The engines write
// the state, the flush flag and a few other members directly (see below); the words that both threads use are
// atomics.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <mfxvideo++.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/bitstream_pool.h"
#include "engine/core/encoder_state.h"
#include "engine/core/sysmem_frame_allocator.h"
#include "engine/core/user_plugin.h"
#include "engine/preprocess/multi_vpp.h"

struct OwnConverter;

// The engines' colour-conversion options: word 0 is 1 when RGB input is stored bottom-up; word 1 (its low
// byte) asks for the colour-conversion plug-in chain. Handed to that chain as its 8-byte auxiliary block.
struct CscOptions {
    mfxU32 dwBottomUp;
    mfxU32 dwUsePlugin;
};
static_assert(sizeof(CscOptions) == 8);

class CBaseEncoder {
public:
    CBaseEncoder(mfxU32 codecId, mfxU16 apiMinor, mfxU16 apiMajor, mfxStatus* pStatus);
    ~CBaseEncoder();
    CBaseEncoder(const CBaseEncoder&) = delete;
    CBaseEncoder& operator=(const CBaseEncoder&) = delete;

    // Session (construction and teardown).
    mfxStatus SetAcceleration();
    mfxStatus QueryImplementation(mfxIMPL* pImpl);
    mfxStatus AttachAllocator(MFXFrameAllocator* pAllocator);
    void SetCscOptions(const CscOptions& options) { m_CscOptions = options; }
    void ClearCscOptions() { m_CscOptions = {}; }
    BYTE UsesCscPlugin() const { return static_cast<BYTE>(m_CscOptions.dwUsePlugin & 0xFF); }

    // Initialisation and the conversion route. pEnc receives the encoder's actual parameters on success.
    mfxStatus Init(mfxVideoParam* pEnc, mfxVideoParam* pVpp, INotifier* pNotifier, BOOL bI420);
    mfxStatus Reset(mfxVideoParam* pEnc, mfxVideoParam* pVpp, BOOL bI420);
    mfxStatus ChangeBitrate(mfxVideoParam* pEnc);
    mfxStatus GetVideoParam(mfxVideoParam* pPar);
    mfxStatus GetEncodeStat(mfxEncodeStat* pStat);
    BOOL IsVppNeeded(const mfxVideoParam* pVpp) const;
    mfxStatus SetupVppPlugin();
    mfxStatus UseSdkVpp();
    mfxStatus InitializeColorConversion(const mfxVideoParam* pVpp, MFXFrameAllocator* pAllocator, BOOL bI420);
    static mfxStatus QuerySpsPps(MFXVideoENCODE* pEncoder, mfxU32 codecId);

    // Frames. pSample owns the pixels of pSurface; a null pSurface drains the encoder. An input whose surface
    // the SDK still holds is kept (one reference) until the SDK lets it go; its surface record, allocated by
    // the engine with new, then belongs to the core.
    mfxStatus EncodeFrame(IUnknown* pSample, mfxFrameSurface1* pSurface);
    mfxStatus GetFreeBitstream(BitstreamItem** ppItem, mfxU32 size);
    mfxStatus ReleaseBitstream(BitstreamItem* pItem);
    BYTE GetFreeSurfaceIndex() const;
    mfxStatus Stop();
    mfxStatus Close();
    // The time stamps of the pictures that the encoder took since the last call, in the order it took them
    // (display order). The delivery thread calls it before it stamps a bitstream.
    void TakeEncodedTimeStamps(std::vector<mfxU64>* pStamps);
    int DeliverNextFrame();
    static DWORD WINAPI DeliveryThreadProc(void* pCore);

    // Public members, as the encoder framework shares them with the engines.
    mfxVideoParam m_EncoderParams;
    mfxExtBuffer* m_pEncoderExtParam;
    mfxExtCodingOption m_AvcCodingOption;
    CscOptions m_CscOptions;
    mfxVideoParam m_VppParams;
    mfxExtBuffer* m_pVppExtParam;
    mfxExtVPPDoNotUse m_VppExclusions;
    mfxU32 m_VppExcludedAlgorithms[4];
    mfxExtBuffer* m_pLowLatencyExtParam;
    mfxExtCodingOption m_LowLatencyOption;
    MFXVideoSession m_Session;
    MFXVideoENCODE* m_pmfxENC;
    MFXVideoMultiVPP* m_pVpp;
    BitstreamPool m_BitstreamPool;
    struct HeldInput {
        IUnknown* pSample;
        mfxFrameSurface1* pSurface;
    };
    std::vector<HeldInput> m_HeldInputs;
    std::vector<BitstreamItem*> m_SubmittedBitstreams;  // oldest first
    std::vector<mfxU64> m_EncodedTimeStamps;            // of the pictures that the encoder took, oldest first
    // More pictures than an encoder keeps for its look-ahead and reordering, for memory reserved at Init.
    static constexpr size_t PICTURES_IN_FLIGHT = 128;
    mfxFrameSurface1** m_pSurfaces;
    mfxU16 m_nSuggestedSurfaces;
    mfxU16 m_nSurfaces;
    MFXFrameAllocator* m_pExternalAllocator;
    SysMemFrameAllocator* m_pOwnAllocator;
    mfxFrameAllocResponse m_AllocResponse;
    INotifier* m_pNotifier;
    HANDLE m_hDeliveryThread;
    std::atomic<int> m_EncoderState;
    CRITICAL_SECTION m_csLock;
    BYTE m_bUseVpp;
    BYTE m_bUseConverter;
    BYTE m_bPartialAcceleration;
    BYTE m_bInitialized;
    BYTE m_bSessionShared;
    std::atomic<BYTE> m_bInputHeld;
    BYTE m_bExternalSurfaces;
    mfxVersion m_ApiVersion;
    UserPlugin m_UserPlugin;
    std::atomic<BYTE> m_bFlushing;
    OwnConverter* m_pConverter;
    std::atomic<mfxStatus> m_StickyError;

private:
    class Lock;
    mfxStatus InternalReset(mfxVideoParam* pEnc, mfxVideoParam* pVpp, BOOL bI420);
    mfxStatus AllocateOwnSurfaces();
    void JoinDeliveryThread();
    MFXFrameAllocator* FrameAllocator() const;
    mfxStatus EncodeSurface(mfxFrameSurface1* pSurface, BitstreamItem* pItem);
    mfxStatus ConvertInto(mfxFrameSurface1* pSurface, mfxFrameSurface1* pOwn);
    mfxStatus WaitForFreeSurface(BYTE* pIndex);
    mfxU32 BitstreamSize() const;
    void ReleaseFirstHeldInput(bool onlyUnlocked);
    void Submit(BitstreamItem* pItem);
};
