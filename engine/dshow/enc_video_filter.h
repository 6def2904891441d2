// The DirectShow engine: a transform filter with one uncompressed video input pin and one compressed output
// pin that drives one encoder core. The upstream filter's streaming thread wraps each input sample as an SDK
// surface without copying it and submits it; the core's delivery thread hands every finished bitstream back
// through INotifier, where it is framed, stamped and delivered through the output pin. Connection calls come
// on the graph's threads under the filter lock; streaming calls take the streaming lock, which the delivery
// thread never takes.
#pragma once

#include <windows.h>

#include <d3d9.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <dxva2api.h>
#include <mfidl.h>

#include <atomic>
#include <memory>

#include "common/baseclasses/streams.h"
#include "engine/core/base_encoder.h"
#include "engine/core/frame_allocator.h"
#include "engine/host/encoder_interfaces.h"
#include "engine/host/frame_times.h"
#include "engine/params/sample_rate_converter.h"
#include "hevcformat/bitstream_adapter.h"

class CBuffer;

// A media sample of an upstream filter of the same family that carries an SDK surface in video memory.
struct IMfxSurfaceSample : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMfxSurface(mfxFrameSurface1** ppSurface) = 0;
};

// An upstream allocator that carries the SDK frame allocator of its surfaces.
struct IMfxAllocatorProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMfxFrameAllocator(MFXFrameAllocator** ppAllocator) = 0;
};

__CRT_UUID_DECL(IMfxSurfaceSample, 0x6f3c0a56, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61)
__CRT_UUID_DECL(IMfxAllocatorProvider, 0x6f3c0a57, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)

// A frame allocator over Direct3D 9 surfaces, as upstream filters of the same family hand them out; only
// recognised here, never built.
class D3DFrameAllocator : public BaseFrameAllocator {
public:
    virtual IDirect3DDeviceManager9* GetDeviceManager() = 0;
};

class CEncVideoFilter;

// The input pin: sizes the upstream allocator from the encoder's surface needs.
class CEncoderInputPin : public CTransformInputPin {
public:
    CEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr);
    ~CEncoderInputPin() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // The requirements for a given type; always S_OK.
    HRESULT GetAllocatorRequirementsFor(const AM_MEDIA_TYPE* pType, ALLOCATOR_PROPERTIES* pProps);

protected:
    CEncVideoFilter* m_pEncFilter;
};

// The input pin of a hardware session: it also offers upstream a Direct3D 9 device manager.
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
    HRESULT CreateDeviceManager();

    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDeviceManager9* m_pDeviceManager = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

// The output pin adds nothing but a way to give it an allocator outside a graph.
class CEncoderOutputPin : public CTransformOutputPin {
public:
    CEncoderOutputPin(CEncVideoFilter* pFilter, HRESULT* phr);
    ~CEncoderOutputPin() override;

    // Takes a reference.
    void SetAllocator(IMemAllocator* pAllocator);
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

    CEncVideoFilter(const wchar_t* name, IUnknown* pOwner, REFCLSID clsid, mfxU32 codecId, HRESULT* phr,
                    mfxU16 apiMinor, mfxU16 apiMajor);
    ~CEncVideoFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // CBaseFilter and CTransformFilter.
    CBasePin* GetPin(int n) override;
    STDMETHODIMP Stop() override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT BreakConnect(PIN_DIRECTION dir) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
    HRESULT Receive(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // The filter's own slots.
    virtual void GetFrameRateOverride(DWORD* pFpsX100) = 0;
    virtual void OnSettingsChanged() = 0;
    virtual HRESULT PublishAccelerationFlags();
    virtual HRESULT PublishStatistics();
    virtual BOOL UpdateInputFrameInfo(const mfxFrameInfo* pInfo);

    // Faces.
    STDMETHODIMP GetPages(CAUUID* pPages) override = 0;
    STDMETHODIMP GetName(BSTR* pName) override;
    STDMETHODIMP SetParams(const VideoEncoderParams* pParams) override;
    STDMETHODIMP GetParams(VideoEncoderParams* pParams) override;
    STDMETHODIMP GetStatistics(VideoEncoderStatistics* pStatistics) override;
    int NotifyBitstream(mfxBitstream* pBitstream) override;
    STDMETHODIMP GetMemTypeFlags(DWORD* pFlags) override;
    STDMETHODIMP GetSession(MFXVideoSession** ppSession) override;
    STDMETHODIMP SetSessionShared() override;

    // Connection.
    HRESULT ApplyInputMediaType(const CMediaType* pType);
    HRESULT QuerySurfaceCount(ULONG size, USHORT* pMin, USHORT* pSuggested);
    HRESULT AlignFrameSize(mfxFrameInfo* pInfo, USHORT cropW, USHORT cropH);
    HRESULT AttachUpstreamAllocator(CEncoderInputPin* pPin);
    BOOL IsHardwareSession();
    void NotifyErrorAbort(HRESULT hr);
    void SetHostedByParent(BOOL hosted) { m_bHostedByParent = hosted; }
    BOOL IsRgbPluginRoute();
    BOOL IsInputBottomUp();
    BOOL IsHevcCodec() const { return m_mfxEncParams.mfx.CodecId == MFX_CODEC_HEVC; }
    HRESULT GrowTimestampQueue(uint32_t n);

    // Streaming.
    HRESULT InitEncoder();
    void StopEncoder();
    // Under the streaming lock; the status that ended the drain.
    mfxStatus DrainEncoder();
    HRESULT EncodeSample(IMediaSample* pSample, REFERENCE_TIME start, REFERENCE_TIME stop);
    mfxStatus InitSurfaceFromBuffer(mfxFrameSurface1* pSurface, const mfxFrameInfo* pInfo,
                                    IMediaSample* pSample);
    HRESULT DeliverBitstream(mfxBitstream* pBitstream);

    // Parameters.
    mfxStatus ApplyParams(const VideoEncoderParams* pParams);
    HRESULT ReconnectOutput(const mfxFrameInfo* pInfo);

    // State, for the H.265 subclass and the tests.
    CBaseEncoder* GetEncoder() const { return m_pEncoder; }
    CEncoderInputPin* InputPin() const { return static_cast<CEncoderInputPin*>(m_pInput); }
    CEncoderOutputPin* OutputPin() const { return static_cast<CEncoderOutputPin*>(m_pOutput); }
    const MfxEncodeParams& EncoderParams() const { return m_mfxEncParams; }
    const mfxVideoParam& VppParams() const { return m_mfxVppParams; }
    const VideoEncoderParams& StoredParams() const { return m_Params; }
    BOOL IsVppInUse() const { return m_bVppInUse; }
    BOOL IsI420Input() const { return m_bI420Input; }
    BOOL IsStoppedFlag() const { return m_bStopped; }
    uint32_t GetFramesSubmitted() const { return m_nFramesSubmitted; }
    mfxU16 WidthAlignment() const { return m_nWidthAlignment; }
    const CSampleRateConverter* RateConverter() const { return m_pRateConverter.get(); }

protected:
    HRESULT CreateEncoder();
    void SetWidthAlignment(mfxU16 alignment) { m_nWidthAlignment = alignment; }
    mfxStatus InitCore();
    HRESULT MapStatus(mfxStatus sts);
    void RestartTimes();
    static HRESULT RateConverterCallback(IMediaSample* pSample, int count, const TimePair* pTimes,
                                         void* pUser);
    const CMediaType* InputType() const;

    BSTR m_bstrName = nullptr;
    std::atomic<BOOL> m_bStopped{FALSE};
    CCritSec m_csStreaming;
    mfxU16 m_nApiMinor;
    mfxU16 m_nApiMajor;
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
    mfxU16 m_nWidthAlignment;  // of the encoder's frame width
};

// The H.265 engine that the stream-header extraction drives outside any graph.
class CMediaSDKEncVideoFilter : public CEncVideoFilter {
public:
    CMediaSDKEncVideoFilter(const wchar_t* name, IUnknown* pOwner, HRESULT* phr);
    ~CMediaSDKEncVideoFilter() override;

    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT StartStreaming() override;
    void GetFrameRateOverride(DWORD* pFpsX100) override { *pFpsX100 = 0; }
    void OnSettingsChanged() override {}
    STDMETHODIMP SetParams(const VideoEncoderParams* pParams) override;
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    static BOOL IsBitrateOnlyChange(const mfxVideoParam* pOld, const mfxVideoParam* pNew, uint32_t preset);
    HRESULT ApplyEncoderSettings(const H265EncoderSettings* pSettings, DWORD unused1 = 0, DWORD unused2 = 0);
    // Encodes one black frame of the input type's size; every bitstream goes to pNotifier.
    HRESULT EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD unused, const AM_MEDIA_TYPE* pInput,
                             INotifier* pNotifier);
    HRESULT SetSequenceHeader(CBuffer* pHeader);
    static BYTE FilterPicStruct(BYTE picStruct);

private:
    HRESULT RunBlankFrame(const H265EncoderSettings* pSettings, const AM_MEDIA_TYPE* pInput,
                          INotifier* pNotifier);
};
