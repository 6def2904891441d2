// The transform's output side of type negotiation: the H.265 types it offers with their parameter sets, the
// output types it accepts, what they write into the settings, and what committing one does to the engine.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <mfapi.h>
#include <mferror.h>

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/media/guids.h"
#include "common/media/mediatype.h"
#include "common/trace/trace.h"
#include "h265/iencodermf/guids.h"
#include "h265/iencodermf/mft_encoder.h"
#include "h265/iencodermf/mft_type_common.h"
#include "hevcformat/codec_config.h"
#include "hevcformat/hvcc.h"
#include "hevcformat/subtypes.h"
#include "platform/mf/media_type_conversion.h"

namespace {

// Both tables of kinds are sized by this count and GetOutputAvailableType refuses any index from
// it on, so a further kind needs an entry in each table.
constexpr DWORD OUTPUT_TYPE_COUNT = 3;
// 48 bytes up to the bitmap header and 40 for that header make 88; the larger VIDEOINFOHEADER2 has
// 72 before it, which makes 112. CheckOutputType refuses shorter blocks, so that later casts stay
// inside the block.
constexpr ULONG MIN_VIDEOINFO_BLOCK = 88;
constexpr ULONG MIN_VIDEOINFO2_BLOCK = 112;

// The kinds offered for each output format, by index.
constexpr eHEVCSTREAMKIND KINDS_H265_FIRST[OUTPUT_TYPE_COUNT] = {HEVCSTREAM_H265, HEVCSTREAM_HVC1_ISO,
                                                                 HEVCSTREAM_HVC1};
constexpr eHEVCSTREAMKIND KINDS_HVC1_FIRST[OUTPUT_TYPE_COUNT] = {HEVCSTREAM_HVC1_ISO, HEVCSTREAM_HVC1,
                                                                 HEVCSTREAM_H265};

// The default serves HEVCSTREAM_H265 and also any kind without a case of its own. The reference is
// to a global GUID, so callers may keep its address.
const GUID& SubtypeOfKind(eHEVCSTREAMKIND kind)
{
    switch (kind) {
    case HEVCSTREAM_HVC1_ISO: return KSUBTYPE_HVC1_ISO;
    case HEVCSTREAM_HVC1: return KSUBTYPE_HVC1;
    default: return KSUBTYPE_H265;
    }
}

// Bit 0 cleared from the magnitude, so that -481 gives -480.
LONG EvenBySize(LONG v)
{
    // Masking a negative value directly would round away from zero in two's complement: -481 & ~1
    // is -482, while the magnitude 481 gives 480 and then -480.
    return v < 0 ? -(std::abs(v) & ~1) : (v & ~1);
}

// The header bytes behind the bitmap header of a type's format block; none when the block cannot hold them.
void HeaderBytes(const AM_MEDIA_TYPE& type, const BYTE** pData, DWORD* pLength)
{
    BYTE* data = nullptr;
    // A failure becomes length 0 and a null pointer, so callers need to test just the length.
    if (FAILED(GetSequenceHeader(&type, &data, pLength))) {
        *pLength = 0;
    }
    *pData = *pLength ? data : nullptr;
}

// The picture of the output types offered for an input: the input's picture at its even size.
void OfferedPicture(const CMediaType& input, const BITMAPINFOHEADER& header, LONG* pWidth, LONG* pHeight)
{
    // PictureSize prefers the source rectangle to the bitmap and gives the height without its
    // sign. An input of 1921x1081 is thus offered as 1920x1080.
    PictureSize(input, header, pWidth, pHeight);
    *pWidth = EvenBySize(*pWidth);
    *pHeight = EvenBySize(*pHeight);
}

// Whatever the host left out of an output type, the input's picture, at its even size, and its frame time
// serve; a type without a compression takes its subtype's. The header bytes behind the bitmap header stay.
HRESULT CompleteOutputType(const CMediaType& input, CMediaType* pType)
{
    CMediaType& copy = *pType;
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&copy);
    // Other formats leave this null and are rebuilt from the input below. CommitOutputType
    // therefore turns a VIDEOINFOHEADER2 into a VIDEOINFOHEADER before it calls here.
    const VIDEOINFOHEADER* vih = *copy.FormatType() == FORMAT_VideoInfo
                                     ? reinterpret_cast<const VIDEOINFOHEADER*>(copy.Format())
                                     : nullptr;
    // A type with a picture and a frame time is kept as it is, even when its compression is empty;
    // CommitOutputType looks at that afterwards.
    if (bih && vih && bih->biWidth != 0 && bih->biHeight != 0 && vih->AvgTimePerFrame > 0) {
        return S_OK;
    }
    const BITMAPINFOHEADER* inputHeader = GetBitmapInfoHeader(&input);
    if (!inputHeader) {
        return E_UNEXPECTED;
    }
    const BYTE* extra = nullptr;
    DWORD extraLength = 0;
    // The pointer leads into the format block of the type being completed, so the bytes have to be
    // copied before that type is replaced.
    HeaderBytes(copy, &extra, &extraLength);
    LONG width = 0, height = 0;
    OfferedPicture(input, *inputHeader, &width, &height);
    // Zeroes stand for whatever is absent: without a VIDEOINFOHEADER, the picture, frame time and
    // compression all come from the steps below.
    VIDEOINFOHEADER filled{};
    if (vih) {
        filled = *vih;
    }
    if (filled.AvgTimePerFrame <= 0) {
        filled.AvgTimePerFrame = GetAvgTimePerFrame(&input);
    }
    BITMAPINFOHEADER& b = filled.bmiHeader;
    // The size counts the header bytes too, as in the offered types: 40 bytes of header with 60
    // bytes of parameter sets give 100.
    b.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + extraLength);
    // One missing dimension replaces both, so that a width of the host is never paired with a
    // height of the input.
    if (b.biWidth == 0 || b.biHeight == 0) {
        b.biWidth = width;
        b.biHeight = height;
    }
    // A stream type may come without a subtype and is then taken as h265. In a subtype built on a
    // FourCC, Data1 is that code.
    if (b.biCompression == 0) {
        b.biCompression = copy.subtype == GUID_NULL ? FOURCC_h265 : copy.subtype.Data1;
    }
    b.biPlanes = 1;
    CMediaType rebuilt(copy.Type());
    rebuilt.SetSubtype(copy.Subtype());
    rebuilt.SetFormatType(&FORMAT_VideoInfo);
    rebuilt.bTemporalCompression = TRUE;
    BYTE* block = rebuilt.AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + extraLength));
    if (!block) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(block, &filled, sizeof(filled));
    if (extraLength) {
        std::memcpy(block + sizeof(VIDEOINFOHEADER), extra, extraLength);
    }
    // The assignment comes last because the extra bytes were read from the old block, and because
    // running out of memory above then leaves the caller's type unchanged.
    copy = rebuilt;
    return S_OK;
}

}  // namespace

// Builds the offer afresh from the input type and the current settings, so the same index can give
// another type once either has changed. The caller owns the returned reference; on failure *ppType
// is not written.
STDMETHODIMP CMFH265EncVideo::GetOutputAvailableType(DWORD dwOutputStreamID, DWORD dwTypeIndex,
                                                     IMFMediaType** ppType)
{
    if (!ppType) {
        return E_INVALIDARG;
    }
    if (dwTypeIndex >= OUTPUT_TYPE_COUNT) {
        return MF_E_NO_MORE_TYPES;
    }
    Guard lock(m_csTransform);
    if (dwOutputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    if (!m_pInputType) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    const BITMAPINFOHEADER* input = GetBitmapInfoHeader(&m_InputAM);
    if (!input) {
        return E_UNEXPECTED;
    }
    const H265EncoderSettings settings = EffectiveH265Settings(m_Settings);
    // The format in the settings decides the order, since hosts commonly take the first type that
    // suits them. With H265FORMAT_MAIN_HVC1, index 0 is HVC1_ISO and index 2 is H265; with other
    // formats index 0 is H265.
    const eHEVCSTREAMKIND kind = settings.OutputFormat == H265FORMAT_MAIN_HVC1
                                     ? KINDS_HVC1_FIRST[dwTypeIndex]
                                     : KINDS_H265_FIRST[dwTypeIndex];
    CBuffer* header = nullptr;
    HRESULT hr = m_Extractor.ExtractSequenceHeader(&settings, kind != HEVCSTREAM_H265, &m_InputAM, &header);
    if (FAILED(hr)) {
        return hr;
    }
    const BYTE* bytes = header->GetData();
    int n = header->GetSize();
    // HVC1 carries the bare record, so the 8 bytes of box header in front are skipped, while
    // HVC1_ISO keeps them. A result of 100 bytes leaves 92; one of 8 or fewer has no record in it
    // and is an error.
    if (kind == HEVCSTREAM_HVC1) {
        constexpr int BOX_HEADER = 8;
        if (n <= BOX_HEADER) {
            return E_UNEXPECTED;
        }
        bytes += BOX_HEADER;
        n -= BOX_HEADER;
    }

    // The compressed picture, without the input's bit rate.
    LONG width = 0, height = 0;
    OfferedPicture(m_InputAM, *input, &width, &height);
    // The parameter sets follow the bitmap header directly: with 60 bytes of them the block is 48
    // + 40 + 60 = 148 bytes.
    const auto blockSize =
        static_cast<ULONG>(offsetof(VIDEOINFOHEADER, bmiHeader) + sizeof(BITMAPINFOHEADER) + n);
    CMediaType out(&MEDIATYPE_Video);
    out.SetSubtype(&SubtypeOfKind(kind));
    out.SetFormatType(&FORMAT_VideoInfo);
    out.bTemporalCompression = TRUE;
    out.bFixedSizeSamples = FALSE;
    out.lSampleSize = 0;
    BYTE* block = out.AllocFormatBuffer(blockSize);
    if (!block) {
        return E_OUTOFMEMORY;
    }
    // Clearing the block leaves both rectangles empty and the bit rate 0, as neither is set below.
    std::memset(block, 0, blockSize);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    vih->AvgTimePerFrame = GetAvgTimePerFrame(&m_InputAM);
    BITMAPINFOHEADER& bih = vih->bmiHeader;
    bih.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + n);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = SubtypeOfKind(kind).Data1;
    // Computed from the bitmap header inside the block, so width and height must already be there:
    // 1920x1080 gives 6,220,800 bytes.
    bih.biSizeImage = OutputSampleSize(out);
    std::memcpy(block + offsetof(VIDEOINFOHEADER, bmiHeader) + sizeof(BITMAPINFOHEADER), bytes, n);

    IMFMediaType* type = nullptr;
    if (FAILED(hr = MFCreateMediaType(&type))) {
        return hr;
    }
    // The new type belongs to this method until it is handed over, so a failed conversion has to
    // release it.
    if (FAILED(hr = ConvertAMMediaTypeToMFType(type, &out))) {
        type->Release();
        return hr;
    }
    *ppType = type;
    return S_OK;
}

// Judges the type on a converted copy against the given input and changes no member. A stored type
// has passed through here first, and CommitOutputType relies on the block sizes checked below.
HRESULT CMFH265EncVideo::CheckOutputType(IMFMediaType* pType, const CMediaType& input)
{
    assert(pType && "pmt != NULL");
    CMediaType am;
    HRESULT hr = ConvertMFTypeToAMMediaType(pType, GUID_NULL, &am);
    if (FAILED(hr)) {
        return hr;
    }
    if (am.majortype == MEDIATYPE_Video) {
        if (!IsH265Subtype(&am.subtype) && !IsMp4HevcSubtype(&am.subtype)) {
            return TraceError(E_INVALIDARG, __LINE__, __FILE__);
        }
    } else if (am.majortype == MEDIATYPE_Stream) {
        // A byte stream may leave its subtype open; if it names one, it must be KSUBTYPE_H265, not
        // one of the hvc1 forms.
        if (am.subtype != GUID_NULL && am.subtype != KSUBTYPE_H265) {
            return TraceError(E_INVALIDARG, __LINE__, __FILE__);
        }
    } else {
        return TraceError(E_INVALIDARG, __LINE__, __FILE__);
    }
    if (am.formattype == FORMAT_VideoInfo) {
        if (!am.pbFormat || am.cbFormat < MIN_VIDEOINFO_BLOCK) {
            return TraceError(E_INVALIDARG, __LINE__, __FILE__);
        }
    } else if (am.formattype == FORMAT_VideoInfo2) {
        if (!am.pbFormat || am.cbFormat < MIN_VIDEOINFO2_BLOCK) {
            return TraceError(E_INVALIDARG, __LINE__, __FILE__);
        }
    } else if (am.subtype != GUID_NULL) {
        return TraceError(E_INVALIDARG, __LINE__, __FILE__);
    }
    // The encoder makes the picture that it offers and no other; a type without a size is given that one.
    const BITMAPINFOHEADER* inputHeader = GetBitmapInfoHeader(&input);
    const BITMAPINFOHEADER* bih = GetBitmapInfoHeader(&am);
    if (!inputHeader) {
        return E_UNEXPECTED;
    }
    if (bih && bih->biWidth != 0 && bih->biHeight != 0) {
        LONG width = 0, height = 0;
        OfferedPicture(input, *inputHeader, &width, &height);
        // The width must match with its sign, the height by magnitude alone, so for an input of
        // 1921x1081 both 1920x1080 and 1920x-1080 pass.
        if (bih->biWidth != width || std::llabs(bih->biHeight) != height) {
            return TraceError(MF_E_INVALIDMEDIATYPE, __LINE__, __FILE__);
        }
    }
    return S_OK;
}

// Carries the host's choice of subtype, frame rate and bit rate into the settings through the
// property setters. A type without a subtype leaves them unchanged.
HRESULT CMFH265EncVideo::TakeOutputTypeSettings(IMFMediaType* pType)
{
    GUID subtype{};
    if (FAILED(pType->GetGUID(MF_MT_SUBTYPE, &subtype))) {
        return S_OK;
    }
    // Subtypes built on a FourCC differ in Data1 alone and share the other 12 bytes, here taken
    // from NV12. Data1 is read as a FourCC only when those bytes match; any other subtype selects
    // H265FORMAT_AUTO.
    const bool fourcc = std::memcmp(&subtype.Data2, &KSUBTYPE_NV12.Data2, sizeof(GUID) - sizeof(DWORD)) == 0;
    eH265OUTPUTFORMAT format = H265FORMAT_AUTO;
    if (fourcc && (subtype.Data1 == FOURCC_h265 || subtype.Data1 == FOURCC_H265)) {
        format = H265FORMAT_MAIN_H265;
    } else if (fourcc && (subtype.Data1 == FOURCC_hvc1 || subtype.Data1 == FOURCC_HVC1)) {
        format = H265FORMAT_MAIN_HVC1;
    }
    HRESULT hr = put_OutputFormat(format);
    if (FAILED(hr)) {
        return hr;
    }
    UINT32 numerator = 0, denominator = 0;
    if (FAILED(MFGetAttributeRatio(pType, MF_MT_FRAME_RATE, &numerator, &denominator))) {
        return S_OK;
    }
    // A rate without a denominator is no rate: the input's serves.
    if (denominator != 0 && FAILED(hr = put_FrameRate(static_cast<float>(numerator) / denominator))) {
        return hr;
    }
    UINT32 bitRate = 0;
    if (SUCCEEDED(pType->GetUINT32(MF_MT_AVG_BITRATE, &bitRate))) {
        put_BitRate(static_cast<long>(bitRate));
    }
    return S_OK;
}

// Expects the transform lock, a type that CheckOutputType accepted and an engine ready for the
// change. Every error return comes before the first member is written, so a failed commit keeps
// the previous type and its parameter sets.
HRESULT CMFH265EncVideo::CommitOutputType(IMFMediaType* pType)
{
    CMediaType copy;
    HRESULT hr = ConvertMFTypeToAMMediaType(pType, GUID_NULL, &copy);
    if (FAILED(hr)) {
        return hr;
    }
    if (*copy.FormatType() == FORMAT_VideoInfo2 && FAILED(hr = ConvertToVideoInfo(&copy, FALSE))) {
        return hr;
    }
    if (FAILED(hr = CompleteOutputType(m_InputAM, &copy))) {
        return hr;
    }
    if (BITMAPINFOHEADER* b = GetBitmapInfoHeader(&copy)) {
        if (b->biBitCount == 0) {
            b->biBitCount = 24;
        }
        // The conversion leaves the compression of a subtype in its "ISOMEDIATYPE" form empty.
        if (b->biCompression == 0 && IsMp4HevcSubtype(copy.Subtype())) {
            b->biCompression = copy.Subtype()->Data1;
        }
    }

    // The parameter sets that the type carries, as Annex B; only these may be left out of samples.
    m_OutputParameterSets.Reset();
    const BYTE* extra = nullptr;
    DWORD extraLength = 0;
    HeaderBytes(copy, &extra, &extraLength);
    if (extraLength) {
        // The compression tells the two layouts apart, which is why it was filled in above: hvc1
        // types hold a record that needs converting, the others already hold Annex B.
        // StartStreamingNow compares the result with what the encoder produces.
        if (IsMp4HevcFourCC(GetBitmapInfoHeader(&copy)->biCompression)) {
            HvcCToAnnexB(extra, extraLength, &m_OutputParameterSets);
        } else {
            m_OutputParameterSets.SetData(extra, extraLength);
        }
    }

    // The new reference is taken before the old one is released, because the host may set the very
    // object that is already held.
    pType->AddRef();
    if (m_pOutputType) {
        m_pOutputType->Release();
    }
    m_pOutputType = pType;
    m_OutputAM = copy;
    OutputPin()->SetMediaType(&m_OutputAM);
    USHORT minimum = 0, suggested = 0;
    QuerySurfaceCount(OutputSampleSize(m_OutputAM), &minimum, &suggested);
    return S_OK;
}

// Checks the type, takes its settings, ends the stream if the type differs and then commits it.
// Test-only calls return before the stream or the stored type is touched.
STDMETHODIMP CMFH265EncVideo::SetOutputType(DWORD dwOutputStreamID, IMFMediaType* pType, DWORD dwFlags)
{
    if (dwFlags & ~static_cast<DWORD>(MFT_SET_TYPE_TEST_ONLY)) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    // A null type clears the stored one. This comes ahead of the check for queued output, so a
    // host can clear the type while samples wait; ProcessOutput still delivers them.
    if (!pType) {
        if (m_pOutputType) {
            m_pOutputType->Release();
            m_pOutputType = nullptr;
        }
        return S_OK;
    }
    if (dwOutputStreamID != 0) {
        return MF_E_INVALIDSTREAMNUMBER;
    }
    // The output type is built on the input's picture.
    if (!m_pInputType) {
        return MF_E_TRANSFORM_TYPE_NOT_SET;
    }
    // Samples already queued were made for the old type, so the host has to pull them before it
    // can set another.
    if (GetOutputCount() != 0) {
        return MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING;
    }
    HRESULT hr = CheckOutputType(pType, m_InputAM);
    if (FAILED(hr) || FAILED(hr = TakeOutputTypeSettings(pType))) {
        return hr;
    }
    if (dwFlags & MFT_SET_TYPE_TEST_ONLY) {
        return S_OK;
    }
    // Without a stored type, or when the comparison fails, the type counts as different and the
    // stream is ended. Setting an equal type again leaves the stream running.
    BOOL same = FALSE;
    if (m_pOutputType && FAILED(m_pOutputType->Compare(pType, MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same))) {
        same = FALSE;
    }
    if (!same && FAILED(hr = EndStreamForTypeChange())) {
        return hr;
    }
    return CommitOutputType(pType);
}
