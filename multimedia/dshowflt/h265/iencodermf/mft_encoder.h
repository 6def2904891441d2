// The H.265 encoder transform: a synchronous Media Foundation transform with one input and one output
// stream, made of the settings object and the Media Foundation engine. Any host thread may call it; one
// recursive lock (the transform lock, held by the settings object) serialises every call that touches its
// state, and the engine's delivery thread never takes it.
#pragma once

#include <windows.h>
#include <codecapi.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>

#include "common/baseclasses/mtype.h"
#include "common/buffer/buffer.h"
#include "engine/mf/mf_enc_video_filter.h"
#include "h265/iencodermf/h265_encoder.h"
#include "platform/mf/module_counter.h"

class CMFH265EncVideo final : public MediaFoundationSamples::BaseObject,
                              public IMFTransform,
                              public CH265Encoder,
                              public IMFMediaEventGenerator,
                              public CMFMediaSDKEncVideoFilter,
                              public ICodecAPI {
public:
    static HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv);

    // IUnknown, shared by every face.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IMFTransform: streams and their information.
    STDMETHODIMP GetStreamLimits(DWORD* pdwInputMinimum, DWORD* pdwInputMaximum, DWORD* pdwOutputMinimum,
                                 DWORD* pdwOutputMaximum) override;
    STDMETHODIMP GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) override;
    STDMETHODIMP GetStreamIDs(DWORD, DWORD*, DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamInfo(DWORD dwInputStreamID, MFT_INPUT_STREAM_INFO* pStreamInfo) override;
    STDMETHODIMP GetOutputStreamInfo(DWORD dwOutputStreamID, MFT_OUTPUT_STREAM_INFO* pStreamInfo) override;
    STDMETHODIMP GetAttributes(IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetInputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputStreamAttributes(DWORD, IMFAttributes**) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteInputStream(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP AddInputStreams(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputBounds(LONGLONG, LONGLONG) override { return E_NOTIMPL; }
    STDMETHODIMP ProcessEvent(DWORD, IMFMediaEvent*) override { return E_NOTIMPL; }

    // IMFTransform: types.
    STDMETHODIMP GetInputAvailableType(DWORD dwInputStreamID, DWORD dwTypeIndex,
                                       IMFMediaType** ppType) override;
    STDMETHODIMP GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                        IMFMediaType** ppType) override;
    STDMETHODIMP SetInputType(DWORD dwInputStreamID, IMFMediaType* pType, DWORD dwFlags) override;
    STDMETHODIMP SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType, DWORD dwFlags) override;
    STDMETHODIMP GetInputCurrentType(DWORD dwInputStreamID, IMFMediaType** ppType) override;
    STDMETHODIMP GetOutputCurrentType(DWORD dwOutputStreamID, IMFMediaType** ppType) override;

    // IMFTransform: processing.
    STDMETHODIMP GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags) override;
    STDMETHODIMP GetOutputStatus(DWORD* pdwFlags) override;
    STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR ulParam) override;
    STDMETHODIMP ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags) override;
    STDMETHODIMP ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                               MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus) override;

    // IMFMediaEventGenerator, reached only from inside.
    STDMETHODIMP GetEvent(DWORD dwFlags, IMFMediaEvent** ppEvent) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* pCallback, IUnknown* punkState) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult* pResult, IMFMediaEvent** ppEvent) override;
    STDMETHODIMP QueueEvent(MediaEventType met, REFGUID guidExtendedType, HRESULT hrStatus,
                            const PROPVARIANT* pvValue) override;

    // The engine's slots that the transform fills, and the settings object's Capability.
    STDMETHODIMP GetPages(CAUUID* pPages) override;
    void NotifyError(MediaEventType met, HRESULT hr) override;
    STDMETHODIMP get_Capability(eH265CAPABILITY* pVal) override;

    // IConfigureVideoEncoder, the engine's, under the transform lock.
    STDMETHODIMP SetParams(const VideoEncoderParams* pParams) override;
    STDMETHODIMP GetParams(VideoEncoderParams* pParams) override;
    STDMETHODIMP GetStatistics(VideoEncoderStatistics* pStatistics) override;

    // ICodecAPI
    STDMETHODIMP IsSupported(const GUID* Api) override;
    STDMETHODIMP IsModifiable(const GUID* Api) override;
    STDMETHODIMP GetParameterRange(const GUID* Api, VARIANT* ValueMin, VARIANT* ValueMax,
                                   VARIANT* SteppingDelta) override;
    STDMETHODIMP GetParameterValues(const GUID* Api, VARIANT** Values, ULONG* ValuesCount) override;
    STDMETHODIMP GetDefaultValue(const GUID*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetValue(const GUID* Api, VARIANT* Value) override;
    STDMETHODIMP SetValue(const GUID* Api, VARIANT* Value) override;
    STDMETHODIMP RegisterForEvent(const GUID*, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterForEvent(const GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP SetAllDefaults() override { return E_NOTIMPL; }
    STDMETHODIMP SetValueWithNotify(const GUID*, VARIANT*, GUID**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetAllDefaultsWithNotify(GUID**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAllSettings(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP SetAllSettings(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP SetAllSettingsWithNotify(IStream*, GUID**, ULONG*) override { return E_NOTIMPL; }

private:
    explicit CMFH265EncVideo(HRESULT* phr);
    ~CMFH265EncVideo() override;

    using Guard = std::lock_guard<std::recursive_mutex>;

    // A new type with the attributes of a committed one (read under the lock, hence the reference).
    HRESULT CopyCommittedType(DWORD dwStreamID, IMFMediaType* const& committed, IMFMediaType** ppType);

    // Without both types nothing streams: the host is told which call is missing, not to wait.
    bool TypesSet() const { return m_pInputType && m_pOutputType; }

    // Type negotiation.
    HRESULT CheckInputType(IMFMediaType* pType, CMediaType* pConverted);
    HRESULT CommitInputType(IMFMediaType* pType, const CMediaType& converted);
    static HRESULT CheckOutputType(IMFMediaType* pType, const CMediaType& input);
    HRESULT CommitOutputType(IMFMediaType* pType);
    HRESULT TakeOutputTypeSettings(IMFMediaType* pType);
    // Before a new type replaces the committed one while streaming: the stream so far is drained and the
    // engine stopped; output left queued then refuses the change.
    HRESULT EndStreamForTypeChange();

    // Streaming.
    HRESULT StartStreamingNow();
    HRESULT StopStreamingNow();
    void FlushNow();
    void DrainNow();

    LONG m_nRefCount = 1;
    IMFMediaEventQueue* m_pEventQueue = nullptr;
    IMFSample* m_pInputSample = nullptr;
    IMFMediaType* m_pInputType = nullptr;
    CMediaType m_InputAM;
    BOOL m_bHasInputAM = FALSE;
    IMFMediaType* m_pOutputType = nullptr;
    CMediaType m_OutputAM;
    BOOL m_bStreaming = FALSE;
    // The committed output type's parameter sets as Annex B; only these may be left out of hvc1 samples.
    CBuffer m_OutputParameterSets;
    // A failure of the last drain, returned by ProcessOutput once the queue is empty.
    HRESULT m_hrDrain = S_OK;
};
