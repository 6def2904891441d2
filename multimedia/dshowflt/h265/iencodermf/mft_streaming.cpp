// The transform's processing: input, output, messages, and its own start, stop, drain and flush of
// streaming on the engine.
#include <mfapi.h>
#include <mferror.h>

#include <cstring>

#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "h265/iencodermf/mft_encoder.h"
#include "hevcformat/hvcc.h"
#include "hevcformat/subtypes.h"

namespace {

// Whether two parameter-set strings are the same once both are read as records.
bool SameParameterSets(CBuffer& extracted, const CBuffer& committed, bool asRecord)
{
    if (!asRecord) {
        return extracted.GetSize() == committed.GetSize() &&
               std::memcmp(extracted.GetData(), committed.GetData(), extracted.GetSize()) == 0;
    }
    CBuffer record, normalised;
    if (FAILED(BuildHvcC(extracted.GetData(), extracted.GetSize(), &record, HEVCSTREAM_HVC1)) ||
        FAILED(HvcCToAnnexB(record.GetData(), record.GetSize(), &normalised))) {
        return false;
    }
    return normalised.GetSize() == committed.GetSize() &&
           std::memcmp(normalised.GetData(), committed.GetData(), normalised.GetSize()) == 0;
}

}  // namespace

HRESULT CMFH265EncVideo::StartStreamingNow()
{
    if (m_bStreaming) {
        return S_OK;
    }
    m_Settings.Reserved11 = 1;
    const H265EncoderSettings settings = EffectiveH265Settings(m_Settings);
    HRESULT hr = ApplyEncoderSettings(&settings);
    if (FAILED(hr)) {
        return hr;
    }
    if (FAILED(hr = StartStreaming())) {
        return hr;
    }
    CBuffer* header = nullptr;
    if (FAILED(
            hr = m_Extractor.ExtractSequenceHeader(&settings, FALSE, InputPin()->GetMediaType(), &header))) {
        return hr;
    }
    // Parameter sets are left out of length-prefixed samples only when the output type carries the same.
    const BITMAPINFOHEADER* out = GetBitmapInfoHeader(&m_OutputAM);
    const bool lengthPrefixed = out && IsMp4HevcFourCC(out->biCompression);
    if (FAILED(hr = SetSequenceHeader(
                   SameParameterSets(*header, m_OutputParameterSets, lengthPrefixed) ? header : nullptr))) {
        return hr;
    }
    m_hrDrain = S_OK;
    m_bStreaming = TRUE;
    return S_OK;
}

HRESULT CMFH265EncVideo::StopStreamingNow()
{
    // The frames that the encoder still holds were accepted from the host: they go to the output queue
    // before the encoder stops, and the host can pull them afterwards.
    if (m_bStreaming) {
        const HRESULT drained = Drain();
        if (FAILED(drained)) {
            m_hrDrain = drained;
        }
    }
    const HRESULT hr = StopEncoder();
    TracePrintf("\n265E.StopStreaming returning %s", GetHResultName(hr));
    if (SUCCEEDED(hr)) {
        m_bStreaming = FALSE;
    }
    return hr;
}

void CMFH265EncVideo::FlushNow()
{
    if (m_pInputSample) {
        m_pInputSample->Release();
        m_pInputSample = nullptr;
    }
    Flush();
    EndFlush();
    m_hrDrain = S_OK;
    m_bStreaming = FALSE;
}

void CMFH265EncVideo::DrainNow()
{
    // A drained encoder takes no further frames, so a drain is a stop: the next input starts streaming
    // again. Only a running stream drains; a second drain finds nothing to do.
    if (m_bStreaming) {
        StopStreamingNow();
    }
}

STDMETHODIMP CMFH265EncVideo::ProcessMessage(MFT_MESSAGE_TYPE eMessage, ULONG_PTR /*ulParam*/)
{
    Guard lock(m_csTransform);
    switch (eMessage) {
    case MFT_MESSAGE_COMMAND_FLUSH: FlushNow(); return S_OK;
    case MFT_MESSAGE_SET_D3D_MANAGER: return E_NOTIMPL;
    case MFT_MESSAGE_NOTIFY_END_STREAMING: StopStreamingNow(); return S_OK;
    case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
    case MFT_MESSAGE_COMMAND_DRAIN: DrainNow(); return S_OK;
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM: StartStreamingNow(); return S_OK;
    default: return S_OK;
    }
}

STDMETHODIMP CMFH265EncVideo::ProcessInput(DWORD dwInputStreamID, IMFSample* pSample, DWORD dwFlags)
{
    if (!pSample) {
        return E_POINTER;
    }
    if (dwFlags != 0) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    if (dwInputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    if (!TypesSet()) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    if (m_pInputSample || GetOutputCount() != 0) {
        return MF_E_NOTACCEPTING;
    }
    HRESULT hr = StartStreamingNow();
    if (FAILED(hr)) {
        // Nothing is encoded after a failed start, so the frame is refused, not dropped.
        StopEncoder();
        return hr;
    }
    pSample->AddRef();
    m_pInputSample = pSample;
    hr = EncodeSample(pSample);
    m_pInputSample->Release();
    m_pInputSample = nullptr;
    return hr;
}

STDMETHODIMP CMFH265EncVideo::ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                            MFT_OUTPUT_DATA_BUFFER* pOutputSamples, DWORD* pdwStatus)
{
    if (dwFlags != 0) {
        return E_INVALIDARG;
    }
    if (!pOutputSamples || !pdwStatus) {
        return E_POINTER;
    }
    if (cOutputBufferCount != 1 || !pOutputSamples[0].pSample) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    if (GetOutputCount() == 0) {
        // Samples queued before a type was cleared are still delivered: a host could otherwise neither pull
        // them nor set a new type, which queued output refuses.
        if (!TypesSet()) {
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        }
        // The failure of the last drain comes once all that was delivered has been pulled.
        const HRESULT failure = m_hrDrain;
        m_hrDrain = S_OK;
        return FAILED(failure) ? failure : MF_E_TRANSFORM_NEED_MORE_INPUT;
    }
    pOutputSamples[0].dwStatus = 0;
    *pdwStatus = 0;
    const HRESULT hr = DequeueOutput(pOutputSamples[0].pSample);
    return hr == S_FALSE ? MF_E_TRANSFORM_NEED_MORE_INPUT : hr;
}

STDMETHODIMP CMFH265EncVideo::GetInputStatus(DWORD dwInputStreamID, DWORD* pdwFlags)
{
    if (!pdwFlags) {
        return E_POINTER;
    }
    Guard lock(m_csTransform);
    if (dwInputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    if (!TypesSet()) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    *pdwFlags = GetOutputCount() == 0 ? MFT_INPUT_STATUS_ACCEPT_DATA : 0;
    return S_OK;
}

STDMETHODIMP CMFH265EncVideo::GetOutputStatus(DWORD* pdwFlags)
{
    if (!pdwFlags) {
        return E_POINTER;
    }
    Guard lock(m_csTransform);
    *pdwFlags = GetOutputCount() != 0 ? MFT_OUTPUT_STATUS_SAMPLE_READY : 0;
    return S_OK;
}
