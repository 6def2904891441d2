/*
 * Negotiates a format with the encoder transform, feeds it generated pictures and collects the
 * encoded samples, handing back the first failing HRESULT instead of asserting. EncodeUntilFailure
 * drives the run; an OutputPuller empties the transform at the end, with one sample and buffer
 * kept for all its pulls. The input type has to be set before output types are asked for, and the
 * end of the stream announced before the last pulls.
 */
#include "tests/system/reliability.h"

#include <mferror.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD OUTPUT_BUFFER_SIZE = 1 << 20;

}  // namespace

long EnvironmentNumber(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    // Base 0 accepts decimal, 0x hexadecimal and 0-prefixed octal, so "010" reads as 8. An empty
    // variable counts as missing, and text without a leading number gives 0, not the fallback.
    return value && *value ? std::strtol(value, nullptr, 0) : fallback;
}

bool LongRun()
{
    return EnvironmentNumber("KENC_LONG_RUN", 0) != 0;
}

Bytes PackedPicture(const InputFormat& format, int index)
{
    return Pack(MovingPicture(format.width, format.height, index), format.layout);
}

ULONG ReferenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

OutputPuller::OutputPuller()
{
    MFCreateSample(&m_Sample);
    MFCreateMemoryBuffer(OUTPUT_BUFFER_SIZE, &m_Buffer);
    m_Sample->AddBuffer(m_Buffer.Get());
}

HRESULT OutputPuller::Pull(IMFTransform* transform, EncodedSample* out)
{
    // The sample is reused, so the last pull's length and attributes go first; a clean point mark
    // left behind could otherwise be read as the next picture's.
    m_Buffer->SetCurrentLength(0);
    m_Sample->DeleteAllItems();
    MFT_OUTPUT_DATA_BUFFER data{};
    data.pSample = m_Sample.Get();
    DWORD status = 0;
    const HRESULT hr = transform->ProcessOutput(0, 1, &data, &status);
    if (hr != S_OK) {
        return hr;
    }
    BYTE* p = nullptr;
    DWORD length = 0;
    m_Buffer->Lock(&p, nullptr, &length);
    out->bytes.assign(p, p + length);
    m_Buffer->Unlock();
    out->time = 0;
    m_Sample->GetSampleTime(&out->time);
    out->cleanPoint = MFGetAttributeUINT32(m_Sample.Get(), MFSampleExtension_CleanPoint, 0) != 0;
    return hr;
}

HRESULT EncodeUntilFailure(IMFTransform* transform, const InputFormat& format, int count,
                           ComPtr<IMFMediaType>* output, std::vector<EncodedSample>* samples)
{
    HRESULT hr = transform->SetInputType(0, MakeInputType(format).Get(), 0);
    if (SUCCEEDED(hr)) {
        hr = transform->GetOutputAvailableType(0, 0, output->ReleaseAndGetAddressOf());
    }
    if (SUCCEEDED(hr)) {
        hr = transform->SetOutputType(0, output->Get(), 0);
    }
    for (int i = 0; i < count && SUCCEEDED(hr); ++i) {
        hr = PushPicture(transform, format, i, samples);
    }
    if (SUCCEEDED(hr)) {
        hr = transform->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, 0);
    }
    // A failure in the drain shows in the pulls after it.
    EncodedSample e;
    OutputPuller puller;
    while (SUCCEEDED(hr) && (hr = puller.Pull(transform, &e)) == S_OK) {
        samples->push_back(std::move(e));
    }
    // Running out of input is how a complete drain ends, so it is turned into success; every other
    // code passes through.
    return hr == MF_E_TRANSFORM_NEED_MORE_INPUT ? S_OK : hr;
}
