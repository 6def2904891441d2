// The media-type wrapper of the DirectShow base classes: an AM_MEDIA_TYPE that owns its format block (on the
// COM task allocator) and its object reference. Its equality is format-aware: two video types are equal when
// they describe the same picture, whatever unimportant bytes of their blocks differ. One thread at a time.
#pragma once

#include <windows.h>

#include <dshow.h>

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* pResult = nullptr);
    CMediaType(const CMediaType& type, HRESULT* pResult = nullptr);
    ~CMediaType();

    // A copy whose format block could not be allocated is left without a block (see IsValid).
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& type);
    // Equal major types and subtypes, and format blocks that describe the same picture.
    BOOL operator==(const CMediaType& other) const;
    BOOL operator!=(const CMediaType& other) const;
    HRESULT Set(const CMediaType& type);
    HRESULT Set(const AM_MEDIA_TYPE& type);
    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const;
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed);

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block by a copy of `length` bytes.
    BOOL SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();
    BYTE* AllocFormatBuffer(ULONG length);
    BYTE* ReallocFormatBuffer(ULONG length);
    void InitMediaType();

    // Whether this type satisfies a partly specified one; a square-pixel VIDEOINFOHEADER2 type matches the
    // VIDEOINFOHEADER type of the same picture.
    BOOL MatchesPartial(const CMediaType* pPartial) const;
    BOOL IsPartiallySpecified() const;
};

// Task-allocated media types, as IEnumMediaTypes and IPin hand them out.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& type);
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pType);
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSource);
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pTarget, const AM_MEDIA_TYPE* pSource);

// The bytes of an uncompressed bitmap: rows padded to 32 bits, times the height's magnitude.
DWORD GetBitmapSize(const BITMAPINFOHEADER* pHeader);
