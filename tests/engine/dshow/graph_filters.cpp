/*
 * Runs an encoder filter in a real filter graph, between a source that the test feeds by hand and
 * a sink that records what comes out. Connect fixes the source's type, joins the three filters
 * directly and applies the settings, Run waits for the running state, and SendBytes then pushes
 * samples on the caller's thread. The sink pin appends each payload to one byte stream, with
 * parallel vectors of offsets, times and sync flags under the sink's mutex, and announces the end
 * of the stream through a condition variable. TearDown clears the hold before it stops the graph,
 * so that a Receive still waiting can return.
 */
#include "tests/engine/dshow/graph_filters.h"

#include <algorithm>
#include <cstring>

#include "tests/engine/mf/mf_engine_fixture.h"
#include "tests/support/display_order.h"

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
    // S_FALSE is a refusal here, although it is a success code: the base classes accept a type on
    // S_OK alone.
    return *type == type_ ? S_OK : S_FALSE;
}

HRESULT TestSourcePin::GetMediaType(int position, CMediaType* type)
{
    return position == 0 ? type->Set(type_) : VFW_S_NO_MORE_ITEMS;
}

HRESULT TestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The request comes in with the receiver's wishes and is only ever raised: a wish for 1 buffer
    // becomes 4 with the default minimum, a wish for 6 stays 6, and a zero alignment becomes 1.
    request->cBuffers = std::max<long>(request->cBuffers, minimumBuffers);
    request->cbBuffer = std::max<long>(request->cbBuffer, minimumBuffer);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
}

HRESULT TestSourcePin::CompleteConnect(IPin* pin)
{
    // The base class's CompleteConnect goes on to call DecideAllocator, so the count rises before
    // an allocator is settled and includes a connection that then fails.
    ++connections;
    return CBaseOutputPin::CompleteConnect(pin);
}

HRESULT TestSourcePin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc)
{
    if (!provider) {
        return CBaseOutputPin::DecideAllocator(pin, ppAlloc);
    }
    // Zeroed because the result of the next call is ignored: a receiver that states no
    // requirements leaves zeros, which DecideBufferSize lifts to the minimums.
    ALLOCATOR_PROPERTIES request{};
    pin->GetAllocatorRequirements(&request);
    HRESULT hr = DecideBufferSize(provider, &request);
    if (SUCCEEDED(hr)) {
        hr = pin->NotifyAllocator(provider, FALSE);
    }
    if (SUCCEEDED(hr)) {
        // The pin gets a reference of its own, which the base class releases on disconnecting; the
        // test's reference lasts until TearDown.
        provider->AddRef();
        *ppAlloc = provider;
    }
    return hr;
}

HRESULT TestSourcePin::SendBytes(const Bytes& bytes, REFERENCE_TIME start, REFERENCE_TIME stop)
{
    IMediaSample* sample = nullptr;
    // With flags of 0 this waits for a free buffer, so it can block while the receivers hold them
    // all; it fails once the allocator is decommitted.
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
    // Deliver does not take over the reference. It is given up whatever Deliver returned, or the
    // buffer would never go back to the allocator.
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
    // The base class refuses samples while the pin is flushing or stopped; such samples leave no
    // trace in the sink.
    if (hr != S_OK) {
        return hr;
    }
    // The wait polls without the sink's mutex, so BeginFlush can take that mutex and then raise
    // the flushing flag that ends the loop. A held sample is never recorded, even when the wait
    // ends because hold was cleared, and S_FALSE tells the sender to stop sending.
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
    // Pushed before the bytes go in, so it is the sample's first byte: samples of 10 and 5 bytes
    // give offsets 0 and 10 in a stream of 15.
    m_pSink->offsets.push_back(m_pSink->stream.size());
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
        // The inner scope lets the mutex go before the base class is called. The count of stream
        // ends is not reset, unlike the recorded samples.
        std::lock_guard lock(m_pSink->mutex);
        ++m_pSink->flushes;
        m_pSink->stream.clear();
        m_pSink->offsets.clear();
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
    // The predicate makes an end that came before the call count at once; false means that 60
    // seconds passed without one.
    return ended.wait_for(lock, std::chrono::seconds(60), [&] { return endsOfStream > 0; });
}

std::vector<int> TestSink::SamplesInDisplayOrder() const
{
    std::vector<std::span<const uint8_t>> samples;
    for (size_t i = 0; i < offsets.size(); ++i) {
        // A sample ends where the next begins, and the last at the end of the stream. The spans
        // point into the stream, so it must not grow until the call returns.
        const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : stream.size();
        samples.emplace_back(stream.data() + offsets[i], end - offsets[i]);
    }
    return ::SamplesInDisplayOrder(samples);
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

void EncoderGraphTest::SetUp()
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    HRESULT hr = S_OK;
    encoder = new CMediaSDKEncVideoFilter(L"encoder", nullptr, &hr);
    // The base classes start an object at zero references. This one belongs to the fixture, and is
    // taken before hr is checked because gtest runs TearDown even after a failed SetUp.
    encoder->AddRef();
    ASSERT_EQ(hr, S_OK);
    source->AddRef();
    sink->AddRef();
}

void EncoderGraphTest::TearDown()
{
    sink->hold = false;
    if (control) {
        control->Stop();
        control->Release();
    }
    if (events) {
        events->Release();
    }
    if (graph) {
        graph->Release();
    }
    encoder->Release();
    if (source->Pin().provider) {
        source->Pin().provider->Release();
    }
    source->Release();
    sink->Release();
    CoUninitialize();
}

void EncoderGraphTest::Connect(const CMediaType& input)
{
    // Must come before the connection: the null types passed to ConnectDirect leave the choice to
    // the pins, and this is the one type the source offers.
    source->Pin().type_ = input;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events));
    ASSERT_TRUE(control && events);
    ASSERT_EQ(graph->AddFilter(source, L"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(encoder, L"encoder"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink, L"sink"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(source->GetPin(0), encoder->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(encoder->GetPin(1), sink->GetPin(0), nullptr), S_OK);
    H265EncoderSettings settings = DefaultSettings();
    ASSERT_EQ(encoder->ApplyEncoderSettings(&settings, 0, 0), S_OK);
}

void EncoderGraphTest::Run()
{
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    OAFilterState state = State_Stopped;
    // Run may return before the filters have changed state, so success there is not enough; this
    // waits up to 5 seconds for the change to finish.
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    ASSERT_EQ(state, State_Running);
}
