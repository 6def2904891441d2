// The DirectShow engine: a transform filter with one uncompressed video input and one compressed output that
// drives one encoder core. Each input sample is wrapped as an SDK surface without copying and submitted; each
// finished bitstream that the core's delivery thread hands back is delivered through the output pin. The
// graph's threads call the filter; m_csStreaming serialises submission, start, stop and the drain, and the
// delivery thread never takes it.
#pragma once

#include <windows.h>

#include <d3d9.h>
#include <dxva2api.h>
#include <mfidl.h>

#include <atomic>
#include <memory>

#include "common/baseclasses/streams.h"
#include "engine/core/base_encoder.h"
#include "engine/host/encode_stats_cache.h"
#include "engine/host/encoder_interfaces.h"
#include "engine/host/frame_times.h"
#include "engine/host/mfx_encode_params.h"
#include "engine/params/sample_rate_converter.h"
#include "hevcformat/bitstream_adapter.h"

class CBuffer;

// What a same-family upstream filter may offer: a sample that carries an SDK surface, and an allocator that
// carries an SDK frame allocator.
struct IMfxSurfaceSample : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSurface(mfxFrameSurface1** ppSurface) = 0;
};
struct IMfxAllocatorProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetAllocator(MFXFrameAllocator** ppAllocator) = 0;
};
__CRT_UUID_DECL(IMfxSurfaceSample, 0x6f3c0a56, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61)
__CRT_UUID_DECL(IMfxAllocatorProvider, 0x6f3c0a57, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)

class CEncVideoFilter;

class CEncoderInputPin : public CTransformInputPin {
public:
    CEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr);
    ~CEncoderInputPin() override = default;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT GetAllocatorRequirementsFor(const AM_MEDIA_TYPE* pType, ALLOCATOR_PROPERTIES* pProps);

protected:
    CEncVideoFilter* m_pEncoder;
};

// The input of a hardware session: it offers upstream a Direct3D 9 device manager.
class CVideoMemEncoderInputPin : public CEncoderInputPin,
                                 public IMFGetService,
                                 public IDirectXVideoMemoryConfiguration {
public:
    CVideoMemEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr);
    ~CVideoMemEncoderInputPin() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        return CEncoderInputPin::QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return CEncoderInputPin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return CEncoderInputPin::Release(); }
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject) override;
    STDMETHODIMP GetAvailableSurfaceTypeByIndex(DWORD dwTypeIndex, DXVA2_SurfaceType* pdwType) override;
    STDMETHODIMP SetSurfaceType(DXVA2_SurfaceType dwType) override;

private:
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDeviceManager9* m_pManager = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

class CEncoderOutputPin : public CTransformOutputPin {
public:
    CEncoderOutputPin(CEncVideoFilter* pFilter, HRESULT* phr);
    ~CEncoderOutputPin() override = default;
};

class CEncVideoFilter : public CTransformFilter,
                        public ISpecifyPropertyPages,
                        public IAboutProperty,
                        public IConfigureVideoEncoder,
                        public IVideoEncoderProperty,
                        public INotifier,
                        public IExposeMfxMemTypeFlags,
                        public IShareMfxSession {
public:
    static constexpr uint32_t TIMESTAMP_QUEUE_SIZE = 20;
    static constexpr uint32_t RATE_CONVERTER_SIZE = 60;

    CEncVideoFilter(const WCHAR* pName, IUnknown* pOwner, REFCLSID clsid, mfxU32 codecId, HRESULT* phr,
                    mfxU16 apiMinor, mfxU16 apiMajor);
    ~CEncVideoFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CTransformFilter.
    CBasePin* GetPin(int n) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT GetMediaType(int position, CMediaType* pType) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pType) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pPin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    STDMETHODIMP Stop() override;

    // The filter's own slots.
    virtual HRESULT GetFrameRateOverride(DWORD* pFpsX100) = 0;
    virtual void OnSettingsChanged() = 0;
    virtual HRESULT PublishAccelerationFlags();
    virtual HRESULT PublishStatistics();
    virtual BOOL UpdateInputFrameInfo(const mfxFrameInfo* pInfo);

    // Faces.
    HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) override;
    HRESULT STDMETHODCALLTYPE SetParams(const VideoEncoderParams* pParams) override;
    HRESULT STDMETHODCALLTYPE GetParams(VideoEncoderParams* pParams) override;
    HRESULT STDMETHODCALLTYPE GetStatistics(VideoEncoderStatistics* pStatistics) override;
    int NotifyBitstream(mfxBitstream* pBitstream) override;
    HRESULT STDMETHODCALLTYPE GetMemTypeFlags(DWORD* pFlags) override;
    HRESULT STDMETHODCALLTYPE GetSession(MFXVideoSession** ppSession) override;
    HRESULT STDMETHODCALLTYPE SetSessionShared() override;

    // Own operations.
    HRESULT ApplyInputMediaType(const CMediaType* pType);
    HRESULT QuerySurfaceCount(ULONG size, USHORT* pMin, USHORT* pSuggested);
    HRESULT AlignFrameSize(mfxFrameInfo* pInfo, USHORT cropW, USHORT cropH);
    HRESULT AttachUpstreamAllocator(CBaseInputPin* pInput);
    BOOL IsHardwareSession();
    void NotifyErrorAbort(HRESULT hr);
    void SetHostedByParent(BOOL hosted) { m_bHostedByParent = hosted; }
    BOOL IsRgbPluginRoute() const;
    BOOL IsInputBottomUp() const;
    BOOL IsHevcCodec() const { return m_mfxEncParams.mfx.CodecId == MFX_CODEC_HEVC; }
    HRESULT GrowTimestampQueue(uint32_t n) { return m_Times.Queue().Grow(n) ? S_OK : E_OUTOFMEMORY; }
    mfxU16 WidthAlignment() const { return m_WidthAlignment; }

    // Streaming.
    HRESULT InitEncoder();
    HRESULT StopEncoder();
    HRESULT EncodeSample(IMediaSample* pSample, REFERENCE_TIME start, REFERENCE_TIME stop);
    mfxStatus InitSurfaceFromBuffer(mfxFrameSurface1* pSurface, const mfxFrameInfo* pInfo,
                                    IMediaSample* pSample);
    HRESULT DeliverBitstream(mfxBitstream* pBitstream);
    // One piece of a bitstream in a sample of the output pin's allocator, delivered downstream.
    HRESULT DeliverPiece(const BYTE* piece, DWORD length, const TimePair& times, BOOL key);
    // The core's drain: S_OK at its normal end or when stopped meanwhile, else the failure.
    HRESULT Drain();

    // Parameters.
    int ApplyParams(const VideoEncoderParams* pParams);
    HRESULT ReconnectOutput(const mfxFrameInfo* pInfo);
    // Whether an encoder runs, whose frame size a record must leave alone: the graph runs, or the core was
    // initialised (a paused graph keeps it).
    bool IsEncoderRunning() const
    {
        return m_State == State_Running || (m_pEncoder && m_pEncoder->m_bInitialized);
    }

    // State, for the extractor and the tests.
    CBaseEncoder* GetEncoder() const { return m_pEncoder; }
    CEncoderInputPin* InputPin() const { return static_cast<CEncoderInputPin*>(m_pInput); }
    CTransformOutputPin* OutputPin() const { return m_pOutput; }
    const MfxEncodeParams& EncoderParams() const { return m_mfxEncParams; }
    const mfxVideoParam& VppParams() const { return m_mfxVppParams; }
    const VideoEncoderParams& StoredParams() const { return m_Params; }
    BOOL IsStopped() const { return m_bStopped; }
    uint32_t GetFramesSubmitted() const { return m_nFramesSubmitted; }
    CSampleRateConverter* RateConverter() const { return m_pRateConverter.get(); }

protected:
    bool CreateCore();
    mfxStatus InitCore();
    static HRESULT RateConverterCallback(IMediaSample* pSample, int count, const TimePair* pTimes,
                                         void* pUser);

    BSTR m_bstrName = nullptr;
    std::atomic<BOOL> m_bStopped{FALSE};
    CCritSec m_csStreaming;
    mfxU16 m_ApiMinor;
    mfxU16 m_ApiMajor;
    CMediaType m_mtInput;
    MfxEncodeParams m_mfxEncParams;
    mfxVideoParam m_mfxVppParams{};
    std::unique_ptr<EncodeStatsCache> m_pStats;
    std::unique_ptr<CBitstreamAdapter> m_pAdapter;
    CBaseEncoder* m_pEncoder = nullptr;
    BOOL m_bVppInUse = FALSE;
    BOOL m_bRgbPluginRoute = FALSE;
    BOOL m_bI420Input = FALSE;
    VideoEncoderParams m_Params{};
    std::atomic<uint32_t> m_nFramesSubmitted{0};
    FrameTimes m_Times{TIMESTAMP_QUEUE_SIZE};
    BOOL m_bHostedByParent = FALSE;
    const char* m_szTracePrefix;
    std::unique_ptr<CSampleRateConverter> m_pRateConverter;
    mfxU16 m_WidthAlignment;                   // of the encoder's frame width: 32 for HEVC, 16 otherwise
    INotifier* m_pNotifierOverride = nullptr;  // receives the bitstreams instead of the output pin
};

// The H.265 filter. Its one user in this system, the stream-header extractor, runs it outside any graph.
class CMediaSDKEncVideoFilter : public CEncVideoFilter {
public:
    CMediaSDKEncVideoFilter(const WCHAR* pName, IUnknown* pOwner, HRESULT* phr);
    ~CMediaSDKEncVideoFilter() override;

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT GetMediaType(int position, CMediaType* pType) override;
    HRESULT StartStreaming() override;
    HRESULT GetFrameRateOverride(DWORD* pFpsX100) override;
    void OnSettingsChanged() override {}
    HRESULT STDMETHODCALLTYPE SetParams(const VideoEncoderParams* pParams) override;
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;

    HRESULT ApplyEncoderSettings(const H265EncoderSettings* pSettings, DWORD, DWORD);
    // Encodes one black frame of the input's size; every bitstream of the run goes to pNotifier.
    HRESULT EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD, const AM_MEDIA_TYPE* pInput,
                             INotifier* pNotifier);
    HRESULT SetSequenceHeader(CBuffer* pHeader);
    static BYTE FilterPicStruct(BYTE picStruct)
    {
        return picStruct == 1 || picStruct == 2 || picStruct == 4 ? picStruct : 0;
    }
};
