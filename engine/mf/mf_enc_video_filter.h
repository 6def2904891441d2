// The Media Foundation engine: one encoder core driven with IMFSample input. The host thread (the transform,
// under its own lock) wraps each input's locked buffer as an SDK surface without copying it and submits it;
// the core's delivery thread hands every finished bitstream back through INotifier, where it is framed by
// the bitstream adapter, stamped and queued as a new sample; the host thread later copies queued samples
// into its own. The engine is no COM object: its IUnknown, GetPages and NotifyError come from the transform
// that contains it.
#pragma once

#include <windows.h>

#include <dshow.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <ocidl.h>

#include <memory>
#include <mutex>

#include "common/baseclasses/mtype.h"
#include "engine/core/base_encoder.h"
#include "engine/host/encode_stats_cache.h"
#include "engine/host/encoder_interfaces.h"
#include "engine/host/frame_times.h"
#include "engine/host/mfx_encode_params.h"
#include "hevcformat/bitstream_adapter.h"
#include "platform/mf/com_ptr_list.h"

class CBuffer;

// A media type that the transform commits for one side of the engine.
class CMFPin {
public:
    virtual ~CMFPin() = default;
    // A null type, or one that cannot be copied, leaves the pin unconnected.
    HRESULT SetMediaType(const AM_MEDIA_TYPE* pType);
    BOOL IsConnected() const { return m_bConnected; }
    CMediaType* GetMediaType() { return &m_Type; }

private:
    CMediaType m_Type;
    BOOL m_bConnected = FALSE;
};

// The engine's primary face; its IUnknown belongs to the transform.
struct IMFEncoderEngine : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;
    // Frames per second x 100 to use instead of the type's frame time; 0: none.
    virtual DWORD GetFrameRateOverride() = 0;
    virtual void OnSettingsChanged() = 0;
    virtual HRESULT PublishAccelerationFlags() = 0;
    virtual HRESULT PublishStatistics() = 0;
    // TRUE when the frame size changed, which re-initialises the core.
    virtual BOOL UpdateInputFrameInfo(const mfxFrameInfo* pInfo) = 0;
    virtual void NotifyError(MediaEventType type, HRESULT status) = 0;
};

class CMFEncVideoFilter : public IMFEncoderEngine,
                          public IAboutProperty,
                          public IConfigureVideoEncoder,
                          public IVideoEncoderProperty,
                          public INotifier,
                          public IExposeMfxMemTypeFlags,
                          public IShareMfxSession {
public:
    // This engine's frame width alignment.
    static constexpr mfxU16 WIDTH_ALIGNMENT = 16;
    static constexpr uint32_t TIMESTAMP_QUEUE_SIZE = 20;

    CMFEncVideoFilter(IUnknown* pOwner, REFCLSID clsid, mfxU32 codecId, HRESULT* phr, mfxU16 apiMinor,
                      mfxU16 apiMajor);
    virtual ~CMFEncVideoFilter();
    CMFEncVideoFilter(const CMFEncVideoFilter&) = delete;
    CMFEncVideoFilter& operator=(const CMFEncVideoFilter&) = delete;

    // Streaming, for the transform.
    HRESULT EncodeSample(IMFSample* pSample);
    HRESULT DequeueOutput(IMFSample* pDestination);
    virtual HRESULT StartStreaming() = 0;
    virtual HRESULT SetSequenceHeader(CBuffer* pHeader) = 0;
    HRESULT InitEncoder();
    HRESULT StopEncoder();
    HRESULT Drain();
    HRESULT Flush();
    HRESULT EndFlush();
    virtual HRESULT ApplyEncoderSettings(const H265EncoderSettings* pSettings) = 0;
    virtual HRESULT SetInputMediaType(const AM_MEDIA_TYPE* pType) = 0;
    HRESULT QuerySurfaceCount(ULONG size, USHORT* pMin, USHORT* pSuggested);
    BOOL IsHardwareSession();

    // Input format and parameters. CheckInputMediaType runs the rules of ApplyInputMediaType on a copy of
    // the parameters, so that a type is judged the same whether it is only tested or applied.
    HRESULT ApplyInputMediaType(const AM_MEDIA_TYPE* pType);
    HRESULT CheckInputMediaType(const AM_MEDIA_TYPE* pType);
    BOOL UpdateInputFrameInfo(const mfxFrameInfo* pInfo) override;
    HRESULT AlignFrameSize(mfxFrameInfo* pInfo, USHORT width, USHORT height);
    HRESULT PublishAccelerationFlags() override;
    HRESULT PublishStatistics() override;

    // IConfigureVideoEncoder (SetParams: the general form), IAboutProperty, IExposeMfxMemTypeFlags,
    // IShareMfxSession.
    HRESULT STDMETHODCALLTYPE SetParams(const VideoEncoderParams* pParams) override;
    HRESULT STDMETHODCALLTYPE GetParams(VideoEncoderParams* pParams) override;
    HRESULT STDMETHODCALLTYPE GetStatistics(VideoEncoderStatistics* pStatistics) override;
    HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE GetMemTypeFlags(DWORD* pFlags) override;
    HRESULT STDMETHODCALLTYPE GetSession(MFXVideoSession** ppSession) override;
    HRESULT STDMETHODCALLTYPE SetSessionShared() override;

    // INotifier: runs QueueBitstream on the delivery thread. A bitstream that cannot be queued fails the
    // delivery, so the core remembers it instead of losing the frame.
    int NotifyBitstream(mfxBitstream* pBitstream) override;
    HRESULT QueueBitstream(mfxBitstream* pBitstream);
    // One piece of a bitstream as a new sample at the end of the output queue.
    HRESULT QueuePiece(const BYTE* piece, DWORD length, const TimePair& times, BOOL cleanPoint);

    // Operations that the system does not call.
    HRESULT QueryEngineInterface(REFIID riid, void** ppv);
    HRESULT GetOutputType(int position, CMediaType* pType);
    mfxStatus ApplyParams(const VideoEncoderParams* pParams);
    BOOL IsPluginChainInput() const;
    BOOL IsInputBottomUp() const;
    HRESULT ResizeTimestampQueue(uint32_t count);
    BOOL IsCavlc() const { return IsCavlcOn(&m_EncParams); }
    static HRESULT CreateSampleWithBuffer(DWORD length, IMFSample** ppSample);
    // The surface's frame information and pitch for a sample, with the encode step's checks:
    // MFX_ERR_NULL_PTR, MFX_ERR_MORE_DATA for an empty buffer, MFX_ERR_NOT_ENOUGH_BUFFER for a short one.
    mfxStatus FillSurfaceFromSample(IMFSample* pSample, mfxFrameSurface1* pSurface);

    // State, for the transform and the tests.
    CBaseEncoder* GetEncoder() const { return m_pEncoder; }
    CMFPin* InputPin() const { return m_pInputPin.get(); }
    CMFPin* OutputPin() const { return m_pOutputPin.get(); }
    const MfxEncodeParams& EncoderParams() const { return m_EncParams; }
    const mfxVideoParam& VppParams() const { return m_VppParams; }
    const VideoEncoderParams& StoredParams() const { return m_Params; }
    BOOL IsVppInUse() const { return m_bVppInUse; }
    BOOL IsRgbPluginRoute() const { return m_bRgbPluginRoute; }
    BOOL IsChromaSwapped() const { return m_bChromaSwap; }
    BOOL IsRunning() const { return m_bRunning; }
    DWORD GetOutputCount() const { return m_OutputQueue.GetCount(); }
    uint32_t GetFramesSubmitted() const { return m_nFramesSubmitted; }

protected:
    // The general SetParams, which the H.265 form falls back to.
    HRESULT SetParamsGeneral(const VideoEncoderParams* pParams);
    void StopCore();

    BSTR m_bstrName = nullptr;
    std::atomic<BOOL> m_bStopped{FALSE};
    std::recursive_mutex m_csStreaming;
    MfxEncodeParams m_EncParams;
    mfxVideoParam m_VppParams{};
    std::unique_ptr<EncodeStatsCache> m_pStats;
    std::unique_ptr<CBitstreamAdapter> m_pAdapter;
    CBaseEncoder* m_pEncoder = nullptr;
    BOOL m_bVppInUse = FALSE;
    BOOL m_bRgbPluginRoute = FALSE;
    BOOL m_bChromaSwap = FALSE;
    VideoEncoderParams m_Params{};
    std::atomic<uint32_t> m_nFramesSubmitted{0};
    FrameTimes m_Times{TIMESTAMP_QUEUE_SIZE};
    const char* m_szTraceTag;
    std::unique_ptr<CMFPin> m_pInputPin;
    std::unique_ptr<CMFPin> m_pOutputPin;
    BOOL m_bRunning = FALSE;
    MediaFoundationSamples::ComPtrList<IMFSample> m_OutputQueue;
    std::mutex m_csOutput;
    IUnknown* m_pOwner;

private:
    mfxStatus InitCore();
};

// The H.265 engine: codec 'HEVC', SDK API 1.1, the H.265 record defaults and a bitstream adapter chosen
// from the output type.
class CMFMediaSDKEncVideoFilter : public CMFEncVideoFilter {
public:
    CMFMediaSDKEncVideoFilter(IUnknown* pOwner, HRESULT* phr);
    ~CMFMediaSDKEncVideoFilter() override;

    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    DWORD GetFrameRateOverride() override { return 0; }
    void OnSettingsChanged() override {}

    HRESULT StartStreaming() override;
    HRESULT SetSequenceHeader(CBuffer* pHeader) override;
    HRESULT ApplyEncoderSettings(const H265EncoderSettings* pSettings) override;
    HRESULT SetInputMediaType(const AM_MEDIA_TYPE* pType) override;
    HRESULT STDMETHODCALLTYPE SetParams(const VideoEncoderParams* pParams) override;
};
