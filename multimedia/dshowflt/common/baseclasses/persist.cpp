#include "common/baseclasses/persist.h"

#include <cstdio>

namespace {

constexpr int INT_TEXT_CHARS = 12;  // "%011d "

}  // namespace

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

CPersistStream::~CPersistStream() = default;

STDMETHODIMP CPersistStream::IsDirty()
{
    return mPS_fDirty ? S_OK : S_FALSE;
}

HRESULT CPersistStream::SetDirty(BOOL bDirty)
{
    mPS_fDirty = bDirty;
    return S_OK;
}

STDMETHODIMP CPersistStream::Load(LPSTREAM pStm)
{
    if (!pStm) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    mPS_dwFileVersion = GetSoftwareVersion();
    if (mPS_dwFileVersion != 0) {
        mPS_dwFileVersion = static_cast<DWORD>(ReadInt(pStm, hr));
        if (FAILED(hr)) {
            return hr;
        }
    }
    hr = ReadFromStream(pStm);
    if (SUCCEEDED(hr)) {
        mPS_fDirty = FALSE;
    }
    return hr;
}

STDMETHODIMP CPersistStream::Save(LPSTREAM pStm, BOOL fClearDirty)
{
    if (!pStm) {
        return E_POINTER;
    }
    DWORD version = GetSoftwareVersion();
    if (version != 0) {
        HRESULT hr = WriteInt(pStm, static_cast<int>(version));
        if (FAILED(hr)) {
            return hr;
        }
    }
    HRESULT hr = WriteToStream(pStm);
    if (SUCCEEDED(hr) && fClearDirty) {
        mPS_fDirty = FALSE;
    }
    return hr;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (!pcbSize) {
        return E_POINTER;
    }
    int size = SizeMax();
    if (size < 0) {
        return E_FAIL;
    }
    pcbSize->QuadPart =
        static_cast<ULONGLONG>(size) + (GetSoftwareVersion() ? INT_TEXT_CHARS * sizeof(WCHAR) : 0);
    return S_OK;
}

DWORD CPersistStream::GetSoftwareVersion()
{
    return 0;
}

HRESULT CPersistStream::WriteToStream(IStream*)
{
    return E_NOTIMPL;
}

HRESULT CPersistStream::ReadFromStream(IStream*)
{
    return E_NOTIMPL;
}

int CPersistStream::SizeMax()
{
    return 0;
}

HRESULT WriteInt(IStream* pIStream, int n)
{
    char text[INT_TEXT_CHARS + 1];
    std::snprintf(text, sizeof(text), "%011d ", n);
    WCHAR wide[INT_TEXT_CHARS];
    for (int i = 0; i < INT_TEXT_CHARS; ++i) {
        wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
    }
    return pIStream->Write(wide, sizeof(wide), nullptr);
}

int ReadInt(IStream* pIStream, HRESULT& hr)
{
    WCHAR wide[INT_TEXT_CHARS];
    ULONG read = 0;
    hr = pIStream->Read(wide, sizeof(wide), &read);
    if (FAILED(hr)) {
        return 0;
    }
    if (read != sizeof(wide)) {
        hr = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
        return 0;
    }
    long long value = 0;
    bool negative = false;
    for (int i = 0; i < INT_TEXT_CHARS - 1; ++i) {
        WCHAR c = wide[i];
        if (c == L'-' && i == 0) {
            negative = true;
        } else if (c >= L'0' && c <= L'9') {
            value = value * 10 + (c - L'0');
        } else if (c != L' ') {
            hr = E_FAIL;
            return 0;
        }
    }
    if (value > 0x7FFFFFFF) {
        value = 0x7FFFFFFF;
    }
    return static_cast<int>(negative ? -value : value);
}
