/*
 * Keeps a block of bytes with a size and a capacity, and builds binary or text content in it. The
 * appending and converting methods work out the total they need, pass it to Grow, and change the
 * size only after that succeeded. Text methods start writing at TextSize, so new text replaces the
 * old terminating NUL. Storage goes only through the two functions given to the constructor, by
 * which the derived classes choose their heap. A pointer into the content is good only until the
 * next growth, free or swap.
 */
#include "common/buffer/buffer.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "common/system/lasterror.h"
#include "common/system/os.h"

namespace {

void RuntimeFree(void* p)
{
    std::free(p);
}

// A realloc to zero bytes may free the block and return null, which Reserve would take for a
// failure while keeping the old pointer.
void* RuntimeRealloc(void* p, size_t size)
{
    return std::realloc(p, size ? size : 1);
}

}  // namespace

CBaseBuffer::CBaseBuffer(FreeFunction freeFunction, ReallocFunction reallocFunction)
    : m_pFree(freeFunction), m_pRealloc(reallocFunction)
{}

// Frees directly, because a virtual call from a destructor would not reach a derived class's Free.
CBaseBuffer::~CBaseBuffer()
{
    if (m_pData) {
        m_pFree(m_pData);
    }
}

void CBaseBuffer::Free()
{
    if (m_pData) {
        m_pFree(m_pData);
    }
    m_pData = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
}

// Never shrinks: with a capacity of 10, a request for 8 changes nothing and one for 12 reallocates
// to 12. The result of the reallocation is checked before m_pData is replaced, since a failure
// leaves the old block in use.
BOOL CBaseBuffer::Reserve(int n)
{
    if (m_nCapacity >= n) {
        return TRUE;
    }
    void* grown = m_pRealloc(m_pData, static_cast<size_t>(n));
    if (!grown) {
        return FALSE;
    }
    m_pData = static_cast<BYTE*>(grown);
    m_nCapacity = n;
    return TRUE;
}

// Callers add up sizes in 64 bits, so a full buffer of 2147483647 bytes plus 1 arrives as
// 2147483648 and is refused instead of turning negative.
HRESULT CBaseBuffer::Grow(long long needed)
{
    if (needed < 0) {
        return E_INVALIDARG;
    }
    if (needed > INT_MAX) {
        return E_OUTOFMEMORY;
    }
    return Reserve(static_cast<int>(needed)) ? S_OK : E_OUTOFMEMORY;
}

// Drops one NUL at most: "ab" with one NUL has size 3 and gives 2, with two NULs it has size 4 and
// gives 3. The size test also guards an empty buffer, whose data may be null.
int CBaseBuffer::TextSize() const
{
    return m_nSize > 0 && m_pData[m_nSize - 1] == 0 ? m_nSize - 1 : m_nSize;
}

HRESULT CBaseBuffer::SetData(const void* p, int n)
{
    if (n < 0) {
        return E_INVALIDARG;
    }
    if (!Reserve(n)) {
        return E_OUTOFMEMORY;
    }
    // With n of 0 the storage may still be null, so no memory function is called.
    if (n) {
        p ? std::memmove(m_pData, p, n) : std::memset(m_pData, 0, n);
    }
    m_nSize = n;
    return S_OK;
}

HRESULT CBaseBuffer::Append(const void* p, int n)
{
    if (n < 0 || (n && !p)) {
        return n < 0 ? E_INVALIDARG : E_POINTER;
    }
    if (n == 0) {
        return S_OK;
    }
    // The bytes may be the buffer's own (AppendAndGet hands out such a pointer), which a growth moves.
    const auto* source = static_cast<const BYTE*>(p);
    // std::less orders unrelated pointers reliably, which the plain < operator does not promise.
    const std::less<> before;
    const bool own = !before(source, m_pData) && before(source, m_pData + m_nSize);
    const ptrdiff_t offset = own ? source - m_pData : 0;
    HRESULT hr = Grow(static_cast<long long>(m_nSize) + n);
    if (FAILED(hr)) {
        return hr;
    }
    // The source is found again from its offset, as m_pData may have changed. For bytes 2 to 4 of
    // the own content the offset is 2, wherever the block now lies.
    std::memmove(m_pData + m_nSize, own ? m_pData + offset : source, n);
    m_nSize += n;
    return S_OK;
}

HRESULT CBaseBuffer::AppendAndGet(const BYTE** ppData, int* pCount)
{
    if (!ppData || !pCount) {
        return E_POINTER;
    }
    HRESULT hr = Append(*ppData, *pCount);
    if (FAILED(hr)) {
        return hr;
    }
    *ppData = m_pData;
    *pCount = m_nSize;
    return S_OK;
}

HRESULT CBaseBuffer::AppendByte(BYTE b)
{
    return Append(&b, 1);
}

HRESULT CBaseBuffer::ReserveExtra(int n)
{
    if (n < 0) {
        return E_INVALIDARG;
    }
    return Grow(static_cast<long long>(m_nSize) + n);
}

// The size is unchanged, so the room past the end is not yet content. The end is null when nothing
// is allocated, as with n of 0 on a new buffer.
HRESULT CBaseBuffer::ReserveExtraAndGetEnd(BYTE** ppEnd, int n)
{
    if (!ppEnd) {
        return E_POINTER;
    }
    HRESULT hr = ReserveExtra(n);
    if (SUCCEEDED(hr)) {
        *ppEnd = m_pData ? m_pData + m_nSize : nullptr;
    }
    return hr;
}

// The storage functions stay behind, so swapping buffers of different classes would later free a
// block on the wrong heap.
HRESULT CBaseBuffer::Swap(CBaseBuffer* pOther)
{
    if (!pOther) {
        return E_POINTER;
    }
    std::swap(m_pData, pOther->m_pData);
    std::swap(m_nSize, pOther->m_nSize);
    std::swap(m_nCapacity, pOther->m_nCapacity);
    return S_OK;
}

HRESULT CBaseBuffer::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    HRESULT hr = FormatV(format, arguments);
    va_end(arguments);
    return hr;
}

// Formats twice, once to measure and once to write. "n=%d" with 7 measures 3, needs 4 bytes and
// gives a size of 4 with the NUL.
HRESULT CBaseBuffer::FormatV(const char* format, va_list arguments)
{
    if (!format) {
        return E_POINTER;
    }
    va_list measure;
    // vsnprintf uses up the list it is given, so the measuring pass works on a copy.
    va_copy(measure, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A format that cannot be measured leaves an empty content and still returns S_OK; only the
    // size tells the caller.
    if (length < 0) {
        m_nSize = 0;
        return S_OK;
    }
    HRESULT hr = Grow(static_cast<long long>(length) + 1);
    if (FAILED(hr)) {
        return hr;
    }
    int written = std::vsnprintf(reinterpret_cast<char*>(m_pData), length + 1, format, arguments);
    m_nSize = written < 0 ? 0 : written + 1;
    return S_OK;
}

// Content "ab" with its NUL has size 3, so writing starts at 2; appending "42" needs 2 + 2 + 1 = 5
// bytes. The steps are chained through hr so that va_end is reached on each path.
HRESULT CBaseBuffer::AppendFormat(const char* format, ...)
{
    if (!format) {
        return E_POINTER;
    }
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    HRESULT hr = length < 0 ? E_INVALIDARG : S_OK;
    int start = TextSize();
    if (SUCCEEDED(hr)) {
        hr = Grow(static_cast<long long>(start) + length + 1);
    }
    if (SUCCEEDED(hr)) {
        std::vsnprintf(reinterpret_cast<char*>(m_pData + start), length + 1, format, arguments);
        m_nSize = start + length + 1;
    }
    va_end(arguments);
    return hr;
}

HRESULT CBaseBuffer::AppendChar(char c)
{
    int start = TextSize();
    // One byte for the character and one for the NUL after it.
    HRESULT hr = Grow(static_cast<long long>(start) + 2);
    if (FAILED(hr)) {
        return hr;
    }
    m_pData[start] = static_cast<BYTE>(c);
    m_pData[start + 1] = 0;
    m_nSize = start + 2;
    return S_OK;
}

HRESULT CBaseBuffer::EnsureNulTerminated()
{
    if (m_nSize > 0 && m_pData[m_nSize - 1] == 0) {
        return S_OK;
    }
    return AppendByte(0);
}

// The other buffer's bytes are copied with their NUL, if they have one, and a NUL is added only
// when missing. Appending "ab" (size 3) to itself copies 3 bytes to position 2 and gives "abab"
// with size 5.
HRESULT CBaseBuffer::AppendText(const CBaseBuffer& other)
{
    // The other buffer may be this one, whose storage may move as it grows.
    int start = TextSize();
    int count = other.m_nSize;
    bool self = &other == this;
    HRESULT hr = Grow(static_cast<long long>(start) + count + 1);
    if (FAILED(hr)) {
        return hr;
    }
    if (count) {
        // Source and target overlap when the buffer is appended to itself, and m_pData is read
        // only after the growth.
        std::memmove(m_pData + start, self ? m_pData : other.m_pData, count);
    }
    m_nSize = start + count;
    if (m_nSize == 0 || m_pData[m_nSize - 1] != 0) {
        m_pData[m_nSize++] = 0;
    }
    return S_OK;
}

HRESULT CBaseBuffer::ConvertWideAt(int start, const WCHAR* text, int count, UINT codePage)
{
    if (!text) {
        return E_POINTER;
    }
    // Refuses counts of 1073741824 and more; negative counts pass, as they mean a NUL-terminated
    // text.
    if (count >= 0 && (count & 0x40000000)) {
        return E_INVALIDARG;
    }
    int converted = 0;
    if (count != 0) {
        // UTF-8 may need three bytes for one character, so the text is measured before room is made.
        converted = OsWideToMultiByte(codePage, text, count, nullptr, 0);
        if (converted <= 0) {
            HRESULT hr = HResultFromLastError();
            // The last error may hold no failure code, and a success must not be returned here.
            return FAILED(hr) ? hr : E_FAIL;
        }
    }
    HRESULT hr = Grow(static_cast<long long>(start) + converted + 1);
    if (FAILED(hr)) {
        return hr;
    }
    if (converted && OsWideToMultiByte(codePage, text, count, reinterpret_cast<char*>(m_pData + start),
                                       converted) != converted) {
        hr = HResultFromLastError();
        return FAILED(hr) ? hr : E_FAIL;
    }
    m_nSize = start + converted;
    // A negative count converts the text's NUL too, so "ab" gives 3 bytes and none is added. A
    // count of 2 gives 2 bytes, and the NUL makes 3, for which the growth kept room.
    if (m_nSize == 0 || m_pData[m_nSize - 1] != 0) {
        m_pData[m_nSize++] = 0;
    }
    return S_OK;
}

HRESULT CBaseBuffer::AppendWide(const WCHAR* text, int count, UINT codePage)
{
    return ConvertWideAt(TextSize(), text, count, codePage);
}

HRESULT CBaseBuffer::SetWide(const WCHAR* text, int count, UINT codePage)
{
    return ConvertWideAt(0, text, count, codePage);
}

// The bytes passed on include the content's NUL if it has one; none is added here, so call
// EnsureNulTerminated first when the result must be terminated.
HRESULT CBaseBuffer::ToWide(WCHAR* out, int count, UINT codePage) const
{
    if (!out) {
        return E_POINTER;
    }
    if (count <= 0) {
        return E_INVALIDARG;
    }
    if (m_nSize == 0) {
        out[0] = 0;
        return S_OK;
    }
    if (!OsMultiByteToWide(codePage, reinterpret_cast<const char*>(m_pData), m_nSize, out, count)) {
        HRESULT hr = HResultFromLastError();
        return FAILED(hr) ? hr : E_FAIL;
    }
    return S_OK;
}

void CBaseBuffer::TrimNul()
{
    m_nSize = TextSize();
}

// Removes the whole run of trailing NULs, where TrimNul removes one. The capacity stays.
void CBaseBuffer::TrimNuls()
{
    while (m_nSize > 0 && m_pData[m_nSize - 1] == 0) {
        --m_nSize;
    }
}

CBuffer::CBuffer() : CBaseBuffer(RuntimeFree, RuntimeRealloc) {}

// The extra buffer is a CBuffer too, so its own extra goes with it; the base destructor then frees
// the main storage.
CBuffer::~CBuffer()
{
    delete m_pExtra;
}

void CBuffer::Free()
{
    CBaseBuffer::Free();
    delete m_pExtra;
    m_pExtra = nullptr;
}

// An existing extra buffer is reused with its capacity. If SetData fails on a new one, it stays
// attached and empty.
HRESULT CBuffer::SetExtraData(const void* p, int n)
{
    if (!p || !n) {
        delete m_pExtra;
        m_pExtra = nullptr;
        return S_OK;
    }
    if (!m_pExtra) {
        m_pExtra = new (std::nothrow) CBuffer;
        if (!m_pExtra) {
            return E_OUTOFMEMORY;
        }
    }
    return m_pExtra->SetData(p, n);
}

// Either pointer may be null. The data returned still belongs to the extra buffer.
void CBuffer::GetExtraData(BYTE** ppData, int* pCount) const
{
    if (ppData) {
        *ppData = m_pExtra ? m_pExtra->GetData() : nullptr;
    }
    if (pCount) {
        *pCount = m_pExtra ? m_pExtra->GetSize() : 0;
    }
}

// Hides the base method, which is not virtual: a swap through CBaseBuffer would leave the extra
// buffers where they are. A null pOther is refused by the base call before its extra buffer is
// touched.
HRESULT CBuffer::Swap(CBuffer* pOther)
{
    HRESULT hr = CBaseBuffer::Swap(pOther);
    if (SUCCEEDED(hr)) {
        std::swap(m_pExtra, pOther->m_pExtra);
    }
    return hr;
}

CHeapBuffer::CHeapBuffer() : CBaseBuffer(OsHeapFree, OsHeapReAlloc) {}

CHeapBuffer::~CHeapBuffer() = default;

void* CHeapBuffer::operator new(size_t size) noexcept
{
    return OsHeapAlloc(size);
}

// The virtual destructor makes a delete through a CBaseBuffer pointer end here as well, so the
// object returns to the heap it came from.
void CHeapBuffer::operator delete(void* p) noexcept
{
    OsHeapFree(p);
}
