/*
 * Finds the sequence header in a DirectShow media type and converts HEVC types from one stream
 * kind to another. GetSequenceHeader locates the bytes through FindLayout, and
 * GetCodecConfigRecord narrows them to the contents of an avcC or hvcC box. ConvertHevcMediaType
 * builds on both and stores its result through PutBehindVideoInfo. The two getters return pointers
 * into the type's own format block, which are valid only until that block is reallocated or freed.
 */
#include "hevcformat/codec_config.h"

#include <dvdmedia.h>
#include <vfwmsgs.h>

#include <cstddef>
#include <cstring>

#include "common/baseclasses/mtype.h"
#include "common/media/mediatype.h"
#include "hevcformat/byte_order.h"
#include "hevcformat/subtypes.h"

namespace {

constexpr uint32_t FOURCC_K264 = MakeFourcc('K', '2', '6', '4');
constexpr uint32_t FOURCC_avc1 = MakeFourcc('a', 'v', 'c', '1');

// FindLayout uses these sizes as plain numbers, so a different structure packing must stop the
// build.
static_assert(sizeof(VIDEOINFOHEADER) == 88 && offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER2) == 112 && offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(offsetof(MPEG2VIDEOINFO, cbSequenceHeader) == 116 &&
              offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);

// Where the sequence header of each format type lies.
struct Layout {
    ULONG minimumSize;
    ULONG headerOffset;
    ULONG bitmapHeaderOffset;  // the length comes from biSize, or else from cbSequenceHeader
};

bool FindLayout(const GUID& formatType, Layout& layout)
{
    switch (GetVideoFormatKind(&formatType)) {
    case 1: layout = {88, 88, offsetof(VIDEOINFOHEADER, bmiHeader)}; return true;
    case 2: layout = {112, 112, offsetof(VIDEOINFOHEADER2, bmiHeader)}; return true;
    // The minimum of 136 includes the first element of dwSequenceHeader, which starts at 132. An
    // offset of 0 for the bitmap header tells GetSequenceHeader to take the length from
    // cbSequenceHeader.
    case 3: layout = {136, offsetof(MPEG2VIDEOINFO, dwSequenceHeader), 0}; return true;
    default: return false;
    }
}

// The subtype and the biCompression of kinds 0 to 3.
GUID KindSubtype(eHEVCSTREAMKIND kind)
{
    switch (kind) {
    case HEVCSTREAM_HVC1_ISO: return IsoMediaSubtype(FOURCC_hvc1);
    case HEVCSTREAM_HVC1: return FourccSubtype(FOURCC_hvc1);
    case HEVCSTREAM_HEV1_ISO: return IsoMediaSubtype(FOURCC_hev1);
    case HEVCSTREAM_HEV1: return FourccSubtype(FOURCC_hev1);
    default: return FourccSubtype(FOURCC_h265);
    }
}

// The ISO kinds hold a whole hvcC box, with its size and tag; the others hold the bare record.
bool IsBoxed(eHEVCSTREAMKIND kind)
{
    return kind == HEVCSTREAM_HVC1_ISO || kind == HEVCSTREAM_HEV1_ISO;
}

// The configuration goes behind the VIDEOINFOHEADER; the block is reallocated, so the bytes must not lie in
// it.
HRESULT PutBehindVideoInfo(CMediaType* pType, const CBuffer& configuration, DWORD compression,
                           const GUID& subtype)
{
    const auto size = static_cast<ULONG>(configuration.GetSize());
    BYTE* block = pType->ReallocFormatBuffer(sizeof(VIDEOINFOHEADER) + size);
    if (!block)
        return E_OUTOFMEMORY;
    if (size)
        memcpy(block + sizeof(VIDEOINFOHEADER), configuration.GetData(), size);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    // biSize also carries the length of the configuration: 100 bytes give 140, from which
    // GetSequenceHeader gets 100 back.
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER) + size;
    vih->bmiHeader.biCompression = compression;
    pType->SetSubtype(&subtype);
    return S_OK;
}

// Kinds 0 to 3: the record in the kind's form, from an Annex B header or from a record in another form.
HRESULT MakeRecord(const GUID& subtype, const BYTE* header, DWORD length, eHEVCSTREAMKIND kind,
                   CBuffer& record)
{
    if (IsH265Subtype(&subtype))
        return BuildHvcC(header, static_cast<int>(length), &record, kind);
    bool boxed;
    if (GetSubtypeGuidKind(subtype) == 1 && IsMp4HevcSubtype(&subtype))
        boxed = true;
    else if (GetSubtypeGuidKind(subtype) == 0 && IsMp4HevcSubtype(&subtype))
        boxed = false;
    else
        return VFW_E_INVALID_MEDIA_TYPE;

    // Between two kinds of the same form, such as hvc1 and hev1, the bytes stay as they are and
    // only the subtype and compression change.
    if (boxed == IsBoxed(kind))
        return record.SetData(header, static_cast<int>(length));
    if (boxed) {
        if (length < HVCC_BOX_HEADER_SIZE)
            return VFW_E_INVALID_MEDIA_TYPE;
        return record.SetData(header + HVCC_BOX_HEADER_SIZE, static_cast<int>(length - HVCC_BOX_HEADER_SIZE));
    }
    BYTE box[HVCC_BOX_HEADER_SIZE];
    // The size counts the box header too: a 100-byte record gets 108.
    WriteUInt32BE(box, length + HVCC_BOX_HEADER_SIZE);
    WriteUInt32BE(box + 4, MakeTag('h', 'v', 'c', 'C'));
    HRESULT hr = record.SetData(box, HVCC_BOX_HEADER_SIZE);
    return SUCCEEDED(hr) ? record.Append(header, static_cast<int>(length)) : hr;
}

}  // namespace

// Null and any other format type give 0, which FindLayout turns into a refusal.
int GetVideoFormatKind(const GUID* pFormatType)
{
    if (!pFormatType)
        return 0;
    if (*pFormatType == FORMAT_VideoInfo)
        return 1;
    if (*pFormatType == FORMAT_VideoInfo2)
        return 2;
    if (*pFormatType == FORMAT_MPEG2Video)
        return 3;
    return 0;
}

HRESULT GetSequenceHeader(const AM_MEDIA_TYPE* pType, BYTE** ppHeader, DWORD* pLength)
{
    if (!pType || !ppHeader || !pLength)
        return E_POINTER;
    *ppHeader = nullptr;
    *pLength = 0;
    Layout layout;
    if (!FindLayout(pType->formattype, layout))
        return VFW_E_INVALID_MEDIA_TYPE;
    if (pType->cbFormat < layout.minimumSize || !pType->pbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;

    BYTE* const block = pType->pbFormat;
    // 64 bits keep the sum with headerOffset from wrapping: a cbSequenceHeader of 0xFFFFFFFF plus
    // 132 would be 131 in 32 bits and pass the size check.
    uint64_t length;
    if (layout.bitmapHeaderOffset) {
        const DWORD biSize =
            reinterpret_cast<const BITMAPINFOHEADER*>(block + layout.bitmapHeaderOffset)->biSize;
        // A plain bitmap header has nothing behind it. The function then succeeds with length 0,
        // so callers must test the length as well as the result.
        length = biSize > sizeof(BITMAPINFOHEADER) ? biSize - sizeof(BITMAPINFOHEADER) : 0;
    } else {
        length = reinterpret_cast<const MPEG2VIDEOINFO*>(block)->cbSequenceHeader;
    }
    if (layout.headerOffset + length > pType->cbFormat)
        return VFW_E_INVALID_MEDIA_TYPE;
    BYTE* header = block + layout.headerOffset;

    if (pType->subtype == FourccSubtype(FOURCC_K264) && length > 2) {
        // A 16-bit little-endian length that counts itself.
        const DWORD counted = header[0] | header[1] << 8;
        // A prefix of 1E 00 counts 30 bytes, so 28 remain behind it. A value below 2 or beyond the
        // header is not taken as a prefix, and the header stays whole.
        if (counted > 1 && counted <= length) {
            header += 2;
            length = counted - 2;
        }
    }
    *ppHeader = header;
    *pLength = static_cast<DWORD>(length);
    return S_OK;
}

HRESULT GetCodecConfigRecord(const AM_MEDIA_TYPE* pType, BYTE** ppRecord, DWORD* pLength)
{
    HRESULT hr = GetSequenceHeader(pType, ppRecord, pLength);
    // Other subtypes are not searched for a box; their header is returned as GetSequenceHeader
    // found it.
    if (FAILED(hr) || *pLength == 0 || GetSubtypeGuidKind(pType->subtype) != 1)
        return hr;
    const uint32_t fourcc = pType->subtype.Data1;
    uint32_t tag;
    if (fourcc == FOURCC_avc1)
        tag = MakeTag('a', 'v', 'c', 'C');
    else if (IsMp4HevcFourCC(fourcc))
        tag = MakeTag('h', 'v', 'c', 'C');
    else
        return hr;

    BYTE* const header = *ppRecord;
    const BYTE* const end = header + *pLength;
    const BYTE* found = FindTag(header, end, tag);
    // Without the tag the whole header is returned, with success.
    if (!found)
        return hr;
    if (found - header < 4)
        return VFW_E_INVALID_MEDIA_TYPE;
    const uint32_t size = ReadUInt32BE(found - 4);
    // The lower bound keeps the subtraction below from wrapping, and the upper one keeps the
    // record inside the header. A size of 108 gives a record of 100 bytes.
    if (size < HVCC_BOX_HEADER_SIZE || size > static_cast<size_t>(end - (found - 4)))
        return VFW_E_INVALID_MEDIA_TYPE;
    *ppRecord = const_cast<BYTE*>(found) + 4;
    *pLength = size - HVCC_BOX_HEADER_SIZE;
    return S_OK;
}

HRESULT ConvertHevcMediaType(CMediaType* pType, eHEVCSTREAMKIND kind)
{
    if (!pType)
        return E_POINTER;
    // The check relies on the order of the enumeration, with HEVCSTREAM_HVC1_ISO first and
    // HEVCSTREAM_H265 last.
    if (kind < HEVCSTREAM_HVC1_ISO || kind > HEVCSTREAM_H265)
        return E_INVALIDARG;
    // This comes before the rest because PutBehindVideoInfo fills in fields of a VIDEOINFOHEADER
    // at the start of the block.
    HRESULT hr = ConvertToVideoInfo(pType, FALSE);
    if (FAILED(hr))
        return hr;
    const GUID subtype = *pType->Subtype();
    BYTE* header = nullptr;
    DWORD length = 0;

    if (kind != HEVCSTREAM_H265) {
        const GUID target = KindSubtype(kind);
        if (subtype == target)
            return S_OK;
        if (FAILED(GetSequenceHeader(pType, &header, &length)) || length == 0)
            return VFW_E_INVALID_MEDIA_TYPE;
        CBuffer record;  // a copy: the block that holds the header is about to be reallocated
        if (FAILED(hr = MakeRecord(subtype, header, length, kind, record)))
            return hr;
        const uint32_t compression =
            kind == HEVCSTREAM_HVC1_ISO || kind == HEVCSTREAM_HVC1 ? FOURCC_hvc1 : FOURCC_hev1;
        return PutBehindVideoInfo(pType, record, compression, target);
    }

    // From here on the target is Annex B, and a type that already has an H.265 subtype needs no
    // new header.
    if (IsH265Subtype(&subtype))
        return S_OK;
    if (!IsMp4HevcSubtype(&subtype))
        return VFW_E_INVALID_MEDIA_TYPE;
    // ParseHvcC is given the record without its box header, so the box is taken off here if there
    // is one.
    if (FAILED(GetCodecConfigRecord(pType, &header, &length)) || length == 0)
        return VFW_E_INVALID_MEDIA_TYPE;
    HvcCInfo info;
    // Exhausted memory is reported as such; other parse failures become an invalid media type.
    if (FAILED(hr = info.ParseHvcC(header, header + length)))
        return hr == E_OUTOFMEMORY ? hr : VFW_E_INVALID_MEDIA_TYPE;
    // The new header is the parsed nalUnits and no longer the record itself.
    return PutBehindVideoInfo(pType, info.nalUnits, FOURCC_h265, FourccSubtype(FOURCC_h265));
}
