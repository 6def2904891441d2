// Growable byte buffers. Each class fixes where its storage comes from: CBuffer from the run-time library's
// heap, CHeapBuffer from the process heap (its objects too), so that a buffer shared by several modules may
// be freed by any of them. Every growth is to exactly the size needed, and a growth that fails leaves the
// buffer as it was. A buffer is used by one thread at a time.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstddef>

class CBaseBuffer {
public:
    using FreeFunction = void (*)(void* p);
    using ReallocFunction = void* (*)(void* p, size_t size);

    CBaseBuffer(const CBaseBuffer&) = delete;
    CBaseBuffer& operator=(const CBaseBuffer&) = delete;
    virtual ~CBaseBuffer();

    // Frees the storage; the buffer is then empty with no capacity.
    virtual void Free();
    // Grows the capacity to exactly n bytes when it is below n. FALSE when that fails (nothing changes).
    virtual BOOL Reserve(int n);

    BYTE* GetData() const { return m_pData; }
    int GetSize() const { return m_nSize; }
    int GetCapacity() const { return m_nCapacity; }

    // The content becomes n bytes from p, or n zero bytes when p is null.
    HRESULT SetData(const void* p, int n);
    HRESULT Append(const void* p, int n);
    // Appends *pCount bytes from *ppData, then returns the whole content through both.
    HRESULT AppendAndGet(const BYTE** ppData, int* pCount);
    HRESULT AppendByte(BYTE b);
    HRESULT ReserveExtra(int n);
    HRESULT ReserveExtraAndGetEnd(BYTE** ppEnd, int n);
    void Reset() { m_nSize = 0; }
    // Exchanges the content with a buffer of the same class; each keeps its storage functions.
    HRESULT Swap(CBaseBuffer* pOther);

    // Text forms: the content is a text whose terminating NUL is counted.
    HRESULT Format(const char* format, ...);
    HRESULT FormatV(const char* format, va_list arguments);
    HRESULT AppendFormat(const char* format, ...);
    HRESULT AppendChar(char c);
    HRESULT EnsureNulTerminated();
    HRESULT AppendText(const CBaseBuffer& other);
    // count < 0 converts the whole NUL-terminated text.
    HRESULT AppendWide(const WCHAR* text, int count, UINT codePage);
    HRESULT SetWide(const WCHAR* text, int count, UINT codePage);
    HRESULT ToWide(WCHAR* out, int count, UINT codePage) const;
    HRESULT ToBSTR(BSTR* pOut, UINT codePage);  // Windows only
    void TrimNul();
    void TrimNuls();

protected:
    CBaseBuffer(FreeFunction freeFunction, ReallocFunction reallocFunction);

    // Storage for exactly `needed` bytes, 64 bits wide so that an overflowing size is refused, not wrapped.
    HRESULT Grow(long long needed);
    // The count without a terminating NUL.
    int TextSize() const;
    // Converts wide text to the content from byte `start` on, NUL-terminated.
    HRESULT ConvertWideAt(int start, const WCHAR* text, int count, UINT codePage);

    BYTE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nCapacity = 0;

private:
    FreeFunction m_pFree;
    ReallocFunction m_pRealloc;
};

// A buffer on the run-time library's heap, with one optional extra buffer attached.
class CBuffer : public CBaseBuffer {
public:
    CBuffer();
    ~CBuffer() override;
    void Free() override;

    // With p and n both non-zero the extra buffer holds n bytes of p; otherwise it is deleted.
    HRESULT SetExtraData(const void* p, int n);
    void GetExtraData(BYTE** ppData, int* pCount) const;
    HRESULT Swap(CBuffer* pOther);

private:
    CBuffer* m_pExtra = nullptr;
};

// A buffer on the process heap, itself allocated there.
class CHeapBuffer : public CBaseBuffer {
public:
    CHeapBuffer();
    ~CHeapBuffer() override;

    // Null when the heap is exhausted; the object is then not constructed.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;
};
