// A media sample over a byte vector, for the frame constructors: the IMediaSample calls they make, and
// E_NOTIMPL for the rest.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <cstdint>
#include <vector>

// Keeps its bytes in a single vector whose size is the buffer size, while a separate count says
// how many of them are data. Tests shape a sample through the constructor and the setters; a frame
// constructor then reads it through GetPointer, GetActualDataLength and GetTime, and may grow it
// in place up to GetSize. Reference counts are constants, so the object lives on the test's stack
// and Release never destroys it.
class FakeSample : public IMediaSample {
public:
    // capacity: the buffer's size, at least the data's.
    explicit FakeSample(std::vector<uint8_t> data, size_t capacity = 0)
        : m_Buffer(std::move(data)), m_nActual(static_cast<LONG>(m_Buffer.size()))
    {
        // Padding is zero and does not count as data: 2 bytes with capacity 22 give GetSize 22 and
        // actual length 2.
        m_Buffer.resize(std::max(capacity, m_Buffer.size()));
    }
    void SetTimes(REFERENCE_TIME start, bool valid = true) { m_Start = start, m_bTimeValid = valid; }
    // Needs m_nActual to lie within the buffer, so it is not for use after ForceActualLength has
    // gone past it.
    std::vector<uint8_t> Data() const { return {m_Buffer.begin(), m_Buffer.begin() + m_nActual}; }
    // A length that claims more than the buffer, as a broken upstream filter might.
    void ForceActualLength(LONG n) { m_nActual = n; }

    STDMETHODIMP QueryInterface(REFIID, void** ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetPointer(BYTE** pp) override { return *pp = m_Buffer.data(), S_OK; }
    STDMETHODIMP_(LONG) GetSize() override { return static_cast<LONG>(m_Buffer.size()); }
    STDMETHODIMP GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        if (!m_bTimeValid) {
            return VFW_E_SAMPLE_TIME_NOT_SET;
        }
        *start = m_Start, *stop = m_Start + 1;
        return S_OK;
    }
    STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    STDMETHODIMP IsSyncPoint() override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP IsPreroll() override { return E_NOTIMPL; }
    STDMETHODIMP SetPreroll(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP_(LONG) GetActualDataLength() override { return m_nActual; }
    STDMETHODIMP SetActualDataLength(LONG n) override
    {
        // The limit is the padded buffer, not the present data, so the length may grow.
        if (n < 0 || n > GetSize()) {
            return VFW_E_BUFFER_OVERFLOW;
        }
        m_nActual = n;
        return S_OK;
    }
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDiscontinuity() override { return E_NOTIMPL; }
    STDMETHODIMP SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    // Stays declared before m_nActual, whose initializer reads this vector's size after the move.
    std::vector<uint8_t> m_Buffer;
    LONG m_nActual;
    REFERENCE_TIME m_Start = 0;
    bool m_bTimeValid = true;
};
