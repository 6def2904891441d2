#include "tests/engine/dshow/graph_filters.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr CLSID CLSID_TestSource = {
    0x5b1e7a10, 0x1f2e, 0x4c3d, {0x9a, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};
constexpr CLSID CLSID_TestSink = {
    0x5b1e7a11, 0x1f2e, 0x4c3d, {0x9a, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

}  // namespace

TestSourcePin::TestSourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin(L"source", filter, lock, hr, L"Out")
{}

HRESULT TestSourcePin::CheckMediaType(const CMediaType* type)
{
    return *type == type_ ? S_OK : S_FALSE;
}

HRESULT TestSourcePin::GetMediaType(int position, CMediaType* type)
{
    return position == 0 ? type->Set(type_) : VFW_S_NO_MORE_ITEMS;
}

HRESULT TestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = std::max<long>(request->cBuffers, 4);
    request->cbBuffer = std::max<long>(request->cbBuffer, minimumBuffer);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestSourcePin::CompleteConnect(IPin* pin)
{
    ++connections;
    return CBaseOutputPin::CompleteConnect(pin);
}

HRESULT TestSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc)
{
    if (!provider) {
        return CBaseOutputPin::DecideAllocator(pin, ppAlloc);
    }
    ALLOCATOR_PROPERTIES request{};
    pin->GetAllocatorRequirements(&request);
    HRESULT hr = DecideBufferSize(provider, &request);
    if (SUCCEEDED(hr)) {
        hr = pin->NotifyAllocator(provider, FALSE);
    }
    if (SUCCEEDED(hr)) {
        provider->AddRef();
        *ppAlloc = provider;
    }
    return hr;
}

HRESULT TestSourcePin::SendBytes(const Bytes& bytes, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(static_cast<long>(bytes.size()));
    sample->SetTime(&start, &stop);
    hr = Deliver(sample);
    sample->Release();
    return hr;
}

TestSource::TestSource()
    : CBaseFilter(L"source", nullptr, &m_Lock, CLSID_TestSource, nullptr), m_Pin(this, &m_Lock, &m_hr)
{}

TestSinkPin::TestSinkPin(TestSink* filter, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin(L"sink", filter, lock, hr, L"In"), m_pSink(filter)
{}

HRESULT TestSinkPin::CheckMediaType(const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
}

STDMETHODIMP TestSinkPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        return hr;
    }
    if (m_pSink->hold) {
        m_pSink->holding = true;
        while (m_pSink->hold && !IsFlushing()) {
            Sleep(1);
        }
        m_pSink->holding = false;
        return S_FALSE;
    }
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    std::lock_guard lock(m_pSink->mutex);
    m_pSink->stream.insert(m_pSink->stream.end(), bytes, bytes + sample->GetActualDataLength());
    m_pSink->starts.push_back(start);
    m_pSink->stops.push_back(stop);
    m_pSink->syncPoints.push_back(sample->IsSyncPoint() == S_OK);
    return S_OK;
}

STDMETHODIMP TestSinkPin::EndOfStream()
{
    std::lock_guard lock(m_pSink->mutex);
    ++m_pSink->endsOfStream;
    m_pSink->ended.notify_all();
    return S_OK;
}

STDMETHODIMP TestSinkPin::BeginFlush()
{
    {
        std::lock_guard lock(m_pSink->mutex);
        ++m_pSink->flushes;
        m_pSink->stream.clear();
        m_pSink->starts.clear();
        m_pSink->stops.clear();
        m_pSink->syncPoints.clear();
    }
    return CBaseInputPin::BeginFlush();
}

TestSink::TestSink()
    : CBaseFilter(L"sink", nullptr, &m_Lock, CLSID_TestSink, nullptr), m_Pin(this, &m_Lock, &m_hr)
{}

bool TestSink::WaitForEndOfStream()
{
    std::unique_lock lock(mutex);
    return ended.wait_for(lock, std::chrono::seconds(60), [&] { return endsOfStream > 0; });
}

std::vector<REFERENCE_TIME> TestSink::Starts()
{
    std::lock_guard lock(mutex);
    return starts;
}

std::vector<REFERENCE_TIME> TestSink::Stops()
{
    std::lock_guard lock(mutex);
    return stops;
}

int TestSink::EndsOfStream()
{
    std::lock_guard lock(mutex);
    return endsOfStream;
}
