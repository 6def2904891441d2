#include "common/baseclasses/mtype.h"

#include <cstring>

#include "common/media/mediatype.h"
#include "common/system/os.h"

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0 || type.pbFormat) {
        OsTaskMemFree(type.pbFormat);
    }
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pType)
{
    if (pType) {
        FreeMediaType(*pType);
        OsTaskMemFree(pType);
    }
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pTarget, const AM_MEDIA_TYPE* pSource)
{
    if (!pTarget || !pSource) {
        return E_POINTER;
    }
    *pTarget = *pSource;
    if (pSource->cbFormat != 0 && pSource->pbFormat) {
        pTarget->pbFormat = static_cast<BYTE*>(OsTaskMemAlloc(pSource->cbFormat));
        if (!pTarget->pbFormat) {
            pTarget->cbFormat = 0;
            pTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pTarget->pbFormat, pSource->pbFormat, pSource->cbFormat);
    } else {
        pTarget->cbFormat = 0;
        pTarget->pbFormat = nullptr;
    }
    if (pTarget->pUnk) {
        pTarget->pUnk->AddRef();
    }
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSource)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(OsTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type && FAILED(CopyMediaType(type, pSource))) {
        OsTaskMemFree(type);
        type = nullptr;
    }
    return type;
}

DWORD GetBitmapSize(const BITMAPINFOHEADER* pHeader)
{
    unsigned long long rowBytes =
        (static_cast<unsigned long long>(pHeader->biWidth < 0 ? 0 : pHeader->biWidth) * pHeader->biBitCount +
         31) /
        32 * 4;
    long long height = pHeader->biHeight < 0 ? -static_cast<long long>(pHeader->biHeight) : pHeader->biHeight;
    unsigned long long size = rowBytes * height;
    return size > 0xFFFFFFFFull ? 0xFFFFFFFF : static_cast<DWORD>(size);
}

CMediaType::CMediaType()
{
    InitMediaType();
}

CMediaType::CMediaType(const GUID* majorType)
{
    InitMediaType();
    majortype = majorType ? *majorType : GUID_NULL;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* pResult)
{
    InitMediaType();
    HRESULT hr = CopyMediaType(this, &type);
    if (pResult) {
        *pResult = hr;
    }
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* pResult)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(type), pResult)
{}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

void CMediaType::InitMediaType()
{
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    if (&type == this) {
        return S_OK;
    }
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &type);
    return FAILED(hr) ? E_OUTOFMEMORY : S_OK;
}

HRESULT CMediaType::Set(const CMediaType& type)
{
    return Set(static_cast<const AM_MEDIA_TYPE&>(type));
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    if (&type != this) {
        Set(type);
    }
    return *this;
}

BOOL CMediaType::operator==(const CMediaType& other) const
{
    return MediaTypesEqual(this, &other);
}

BOOL CMediaType::operator!=(const CMediaType& other) const
{
    return !(*this == other);
}

BOOL CMediaType::IsValid() const
{
    return majortype != GUID_NULL;
}

ULONG CMediaType::GetSampleSize() const
{
    return IsFixedSize() ? lSampleSize : 0;
}

void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

void CMediaType::SetVariableSize()
{
    bFixedSizeSamples = FALSE;
}

void CMediaType::SetTemporalCompression(BOOL compressed)
{
    bTemporalCompression = compressed;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    if (length && !format) {
        return FALSE;
    }
    if (!AllocFormatBuffer(length)) {
        return FALSE;
    }
    if (length) {
        std::memcpy(pbFormat, format, length);
    }
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    OsTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = nullptr;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    if (pbFormat && cbFormat == length) {
        return pbFormat;
    }
    BYTE* block = static_cast<BYTE*>(OsTaskMemAlloc(length));
    if (!block) {
        return nullptr;
    }
    OsTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    BYTE* block = static_cast<BYTE*>(OsTaskMemAlloc(length));
    if (!block) {
        return nullptr;
    }
    if (pbFormat) {
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
        OsTaskMemFree(pbFormat);
    }
    pbFormat = block;
    cbFormat = length;
    return block;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || formattype == GUID_NULL;
}

BOOL CMediaType::MatchesPartial(const CMediaType* pPartial) const
{
    return pPartial && MediaTypeMatchesPartial(this, pPartial);
}
