// Test filters around the DirectShow engine in Wine's filter graph: a source that offers one type and
// delivers whatever samples a test makes, and a sink that records what arrives and, when asked, holds each
// sample until it is flushed, as a renderer waits for a sample's time; and a fixture with the three in a
// graph. The test's thread drives the source; the engine's delivery thread calls the sink.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/baseclasses/streams.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/support/host.h"

class TestSourcePin : public CBaseOutputPin {
public:
    TestSourcePin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT CompleteConnect(IPin* pin) override;
    // With `provider`, the encoder is given that allocator in place of its own.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc) override;

    // A sample of the pin's allocator holding the bytes, with the times.
    HRESULT SendBytes(const Bytes& bytes, REFERENCE_TIME start, REFERENCE_TIME stop);

    CMediaType type_;                   // the one type offered
    LONG minimumBuffer = 1;             // the least buffer size asked of the allocator
    LONG minimumBuffers = 4;            // the fewest buffers asked of the allocator
    IMemAllocator* provider = nullptr;  // referenced by the test
    int connections = 0;
};

class TestSource : public CBaseFilter {
public:
    TestSource();
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }
    TestSourcePin& Pin() { return m_Pin; }

private:
    CCritSec m_Lock;
    HRESULT m_hr = S_OK;
    TestSourcePin m_Pin;
};

class TestSink;

class TestSinkPin : public CBaseInputPin {
public:
    TestSinkPin(TestSink* filter, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;

private:
    TestSink* m_pSink;
};

class TestSink : public CBaseFilter {
public:
    TestSink();
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

    bool WaitForEndOfStream();
    std::vector<REFERENCE_TIME> Starts();
    std::vector<REFERENCE_TIME> Stops();
    int EndsOfStream();
    // The index of the sample that holds each picture, in display order (ffprobe's); the caller holds mutex.
    std::vector<int> SamplesInDisplayOrder() const;

    // Guarded by mutex. A flush forgets what came before it.
    std::mutex mutex;
    std::condition_variable ended;
    Bytes stream;
    std::vector<REFERENCE_TIME> starts, stops;
    std::vector<size_t> offsets;  // where each sample begins in the stream
    std::vector<BOOL> syncPoints;
    int endsOfStream = 0;
    int flushes = 0;

    std::atomic<bool> hold{false};     // samples wait until the pin flushes, then are refused
    std::atomic<bool> holding{false};  // a sample is waiting

private:
    CCritSec m_Lock;
    HRESULT m_hr = S_OK;
    TestSinkPin m_Pin;
};

// The H.265 engine between a test source and a test sink in Wine's filter graph.
class EncoderGraphTest : public testing::Test {
protected:
    void SetUp() override;
    // Stops the graph and releases everything; the source's provider goes after the encoder, whose core
    // may use its frame allocator.
    void TearDown() override;
    // Builds the graph with the input type and applies the default settings.
    void Connect(const CMediaType& input);
    void Run();

    CMediaSDKEncVideoFilter* encoder = nullptr;
    TestSource* source = new TestSource();
    TestSink* sink = new TestSink();
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEventEx* events = nullptr;
};
