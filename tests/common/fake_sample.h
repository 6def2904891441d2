// A media sample over a vector, for tests: buffer, actual length, times and flags; it carries no media type.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <vector>

// The reference count is kept for inspection but never deletes the object, so a test owns it and
// may put it on the stack. The state is public and can be set or read without going through the
// interface.
class FakeSample : public IMediaSample {
public:
    std::vector<BYTE> bytes;
    LONG actual = 0;
    LONG refs = 1;
    BOOL sync = FALSE, preroll = FALSE, discontinuity = FALSE;
    bool timed = false;
    REFERENCE_TIME start = 0, stop = 0;

    // The size fixes the buffer's length; the actual length is taken as given and not compared
    // with it.
    explicit FakeSample(size_t size, LONG actualLength) : bytes(size), actual(actualLength) {}

    // Refuses each interface asked for, even IUnknown, so code under test has to work with the
    // pointer it was handed.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override
    {
        *ppBuffer = bytes.data();
        return S_OK;
    }
    STDMETHODIMP_(LONG) GetSize() override { return static_cast<LONG>(bytes.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override
    {
        // The two outputs are left unwritten in this case.
        if (!timed) {
            return VFW_E_SAMPLE_TIME_NOT_SET;
        }
        *pStart = start;
        *pStop = stop;
        return S_OK;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override
    {
        // A null start removes the times altogether. A start with a null stop still counts as
        // timed, with a stop of 0.
        timed = pStart != nullptr;
        start = pStart ? *pStart : 0;
        stop = pStop ? *pStop : 0;
        return S_OK;
    }
    STDMETHODIMP IsSyncPoint() override { return sync ? S_OK : S_FALSE; }
    STDMETHODIMP SetSyncPoint(BOOL on) override { return sync = on, S_OK; }
    STDMETHODIMP IsPreroll() override { return preroll ? S_OK : S_FALSE; }
    STDMETHODIMP SetPreroll(BOOL on) override { return preroll = on, S_OK; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return actual; }
    STDMETHODIMP SetActualDataLength(LONG length) override
    {
        actual = length;
        return S_OK;
    }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppType) override
    {
        *ppType = nullptr;
        // S_FALSE with a null type means that the format has not changed.
        return S_FALSE;
    }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return discontinuity ? S_OK : S_FALSE; }
    STDMETHODIMP SetDiscontinuity(BOOL on) override { return discontinuity = on, S_OK; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    // Accepted but not stored: GetMediaTime goes on reporting that none is set.
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }
};
