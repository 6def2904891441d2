// DirectShow type to Media Foundation type.

#include "platform/mf/own_media_type_conversion.h"
#include "platform/mf/video_format_rules.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <numeric>

using namespace mf_types;

namespace {

// The parts of a VIDEOINFOHEADER or VIDEOINFOHEADER2 that the attributes come from.
struct VideoFormat {
    RECT source;
    DWORD bitRate, bitErrorRate;
    LONGLONG avgTimePerFrame;
    // Points into the caller's format block, as extra does, so both last only as long as that
    // block. Null marks a VIDEOINFOHEADER.
    const DWORD* interlaceFlags;  // VIDEOINFOHEADER2 only
    DWORD aspectX, aspectY;
    BITMAPINFOHEADER bitmap;
    const BYTE* extra;  // the bytes behind the bitmap header
    size_t extraSize;
};

// Fills the fields that both headers share and leaves interlaceFlags and the aspect as they were,
// so the caller passes a zeroed format.
template <class Header>
HRESULT ReadVideoFormat(const AM_MEDIA_TYPE& type, VideoFormat& format)
{
    if (type.cbFormat < sizeof(Header))
        return E_INVALIDARG;
    const auto& header = *reinterpret_cast<const Header*>(type.pbFormat);
    const BITMAPINFOHEADER& bitmap = header.bmiHeader;
    // A negative height is a top-down picture and is accepted. The limits keep the arithmetic that
    // follows within a LONG: the widest row is 2^24 × 4 = 2^26 bytes, and the height can be
    // negated.
    if (bitmap.biSize < sizeof(BITMAPINFOHEADER) || bitmap.biWidth < 0 || bitmap.biWidth > MAX_PICTURE_SIDE ||
        bitmap.biHeight < -MAX_PICTURE_SIDE || bitmap.biHeight > MAX_PICTURE_SIDE)
        return E_INVALIDARG;
    format.source = header.rcSource;
    format.bitRate = header.dwBitRate;
    format.bitErrorRate = header.dwBitErrorRate;
    format.avgTimePerFrame = header.AvgTimePerFrame;
    format.bitmap = header.bmiHeader;
    // Bytes behind the header: the block's rest, no more than the header's own size says.
    const size_t offset = offsetof(Header, bmiHeader) + sizeof(BITMAPINFOHEADER);
    format.extra = type.pbFormat + offset;
    format.extraSize = type.cbFormat - offset;
    // With a biSize of 40 the whole rest of the block counts as extra bytes. With a biSize of 50
    // and 30 bytes left, only 10 are kept.
    if (header.bmiHeader.biSize > sizeof(BITMAPINFOHEADER) &&
        header.bmiHeader.biSize - sizeof(BITMAPINFOHEADER) < format.extraSize)
        format.extraSize = header.bmiHeader.biSize - sizeof(BITMAPINFOHEADER);
    return S_OK;
}

HRESULT ReadVideoFormat2(const AM_MEDIA_TYPE& type, VideoFormat& format)
{
    const HRESULT hr = ReadVideoFormat<VIDEOINFOHEADER2>(type, format);
    if (SUCCEEDED(hr)) {
        // This cast relies on the size check that has just succeeded.
        const auto& header = *reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        format.interlaceFlags = &header.dwInterlaceFlags;
        format.aspectX = header.dwPictAspectRatioX;
        format.aspectY = header.dwPictAspectRatioY;
    }
    return hr;
}

// Makes every set call it is asked for, even after a failure, and remembers the first error, so
// that a run of attributes needs one check at the end through Result. It borrows the media type
// without taking a reference.
class Writer {
public:
    explicit Writer(IMFMediaType* type) : m_Type(type) {}
    void Guid(REFGUID key, REFGUID value) { Keep(m_Type->SetGUID(key, value)); }
    void Number(REFGUID key, UINT32 value) { Keep(m_Type->SetUINT32(key, value)); }
    void Pair(REFGUID key, UINT32 high, UINT32 low)
    {
        Keep(MFSetAttribute2UINT32asUINT64(m_Type, key, high, low));
    }
    void Blob(REFGUID key, const void* data, size_t size)
    {
        Keep(m_Type->SetBlob(key, static_cast<const UINT8*>(data), static_cast<UINT32>(size)));
    }
    HRESULT Result() const { return m_Result; }

private:
    void Keep(HRESULT hr)
    {
        if (SUCCEEDED(m_Result))
            m_Result = hr;
    }
    IMFMediaType* m_Type;
    HRESULT m_Result = S_OK;
};

// subtype is the DirectShow GUID, not the converted one, because the layout table is keyed by it.
void WriteVideoAttributes(Writer& out, REFGUID subtype, const VideoFormat& format)
{
    const VideoLayout* layout = FindVideoLayout(subtype);
    // The frame size takes the height without its sign; the sign only decides the direction of the
    // stride below.
    const LONG bitmapWidth = format.bitmap.biWidth, bitmapHeight = std::labs(format.bitmap.biHeight);
    const RECT& source = format.source;
    LONG width = bitmapWidth;
    const bool hasSource = source.right > source.left && source.bottom > source.top;
    // A source rectangle that is empty or reaches outside the bitmap is ignored, and the whole
    // bitmap is the picture.
    const bool inside =
        source.left >= 0 && source.top >= 0 && source.right <= bitmapWidth && source.bottom <= bitmapHeight;
    if (hasSource && inside) {
        // A picture at the top left, as high as the bitmap and narrower, is a picture in a wider stride.
        if (source.left == 0 && source.top == 0 && source.bottom == bitmapHeight &&
            source.right < bitmapWidth) {
            // A 2048×1080 bitmap with the source (0, 0, 1920, 1080) becomes a 1920×1080 frame,
            // while the stride is still computed from 2048.
            width = source.right;
        } else if ((source.right - source.left != bitmapWidth ||
                    source.bottom - source.top != bitmapHeight) &&
                   source.left <= SHRT_MAX && source.top <= SHRT_MAX) {
            // Any other crop keeps the full frame size and states the visible part apart: a
            // 1920×1088 bitmap with a 1920×1080 source gets an aperture of 1920×1080 at (0, 0).
            // The offsets are 16-bit, hence the limit of SHRT_MAX; beyond it no aperture is
            // written.
            MFVideoArea area{};
            area.OffsetX.value = static_cast<short>(source.left);
            area.OffsetY.value = static_cast<short>(source.top);
            area.Area = {source.right - source.left, source.bottom - source.top};
            out.Blob(MF_MT_MINIMUM_DISPLAY_APERTURE, &area, sizeof area);
        }
    }
    out.Pair(MF_MT_FRAME_SIZE, static_cast<UINT32>(width), static_cast<UINT32>(bitmapHeight));
    if (layout) {
        LONG stride = bitmapWidth * layout->bytesPerPixel;
        // RGB with a positive biHeight is stored bottom row first, which Media Foundation
        // expresses as a negative stride: RGB32 at width 1920 gives -7680, stored as its 32-bit
        // pattern.
        if (layout->rgb && format.bitmap.biHeight > 0)
            stride = -stride;
        out.Number(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
    }
    UINT32 numerator, denominator;
    AvgTimePerFrameToFrameRate(format.avgTimePerFrame, &numerator, &denominator);
    // The numerator is 0 when the frame time is 0 or negative; the type then has no frame rate.
    if (numerator)
        out.Pair(MF_MT_FRAME_RATE, numerator, denominator);
    if (format.bitRate)
        out.Number(MF_MT_AVG_BITRATE, format.bitRate);
    if (format.bitErrorRate)
        out.Number(MF_MT_AVG_BIT_ERROR_RATE, format.bitErrorRate);
    // A VIDEOINFOHEADER describes progressive pictures of square pixels.
    out.Number(MF_MT_INTERLACE_MODE, format.interlaceFlags ? InterlaceFlagsToMode(*format.interlaceFlags)
                                                           : UINT32{MFVideoInterlace_Progressive});
    if (!format.interlaceFlags)
        out.Pair(MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    else if (format.aspectX && format.aspectY && width && bitmapHeight) {
        // Pixel aspect = picture aspect × height / width.
        ULONGLONG x = ULONGLONG{format.aspectX} * static_cast<ULONGLONG>(bitmapHeight);
        // A 16:9 picture of 720×576 gives 9216 : 6480, which the divisor 144 reduces to 64:45. The
        // products need 64 bits, and the checks above keep both from being 0.
        ULONGLONG y = ULONGLONG{format.aspectY} * static_cast<ULONGLONG>(width);
        const ULONGLONG divisor = std::gcd(x, y);
        x /= divisor;
        y /= divisor;
        // A ratio that is still too large for 32 bits after reduction is left out, not rounded.
        if (x <= MAXDWORD && y <= MAXDWORD)
            out.Pair(MF_MT_PIXEL_ASPECT_RATIO, static_cast<UINT32>(x), static_cast<UINT32>(y));
    }
    if (format.extraSize)
        out.Blob(MF_MT_USER_DATA, format.extra, format.extraSize);
}

}  // namespace

HRESULT OwnAMMediaTypeToMFType(IMFMediaType* pMFType, const AM_MEDIA_TYPE* pAMType)
{
    if (!pMFType || !pAMType)
        return E_POINTER;
    const AM_MEDIA_TYPE& type = *pAMType;
    if (type.cbFormat && !type.pbFormat)
        return E_INVALIDARG;
    // Zeroed so that interlaceFlags stays null for a VIDEOINFOHEADER.
    VideoFormat video{};
    HRESULT hr = S_OK;
    const bool isVideoFormat = type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2;
    if (type.formattype == FORMAT_VideoInfo)
        hr = ReadVideoFormat<VIDEOINFOHEADER>(type, video);
    else if (type.formattype == FORMAT_VideoInfo2)
        hr = ReadVideoFormat2(type, video);
    if (FAILED(hr))
        return hr;

    // The old attributes go only after the format block has been read and accepted, so a refused
    // block leaves pMFType unchanged. A failure from here on can leave it partly filled.
    hr = pMFType->DeleteAllItems();
    if (FAILED(hr))
        return hr;
    Writer out(pMFType);
    out.Guid(MF_MT_MAJOR_TYPE, type.majortype);
    out.Guid(MF_MT_SUBTYPE, ToMFSubtype(type.subtype));
    out.Number(MF_MT_FIXED_SIZE_SAMPLES, type.bFixedSizeSamples ? TRUE : FALSE);
    out.Number(MF_MT_ALL_SAMPLES_INDEPENDENT, type.bTemporalCompression ? FALSE : TRUE);
    if (type.lSampleSize)
        out.Number(MF_MT_SAMPLE_SIZE, type.lSampleSize);
    if (isVideoFormat) {
        out.Guid(MF_MT_AM_FORMAT_TYPE, type.formattype);
        WriteVideoAttributes(out, type.subtype, video);
    } else if (type.formattype != GUID_NULL && type.formattype != FORMAT_None && type.cbFormat) {
        // A format block of another kind is not taken apart: its bytes are carried over whole,
        // with the format type beside them.
        out.Guid(MF_MT_AM_FORMAT_TYPE, type.formattype);
        out.Blob(MF_MT_USER_DATA, type.pbFormat, type.cbFormat);
    }
    return out.Result();
}
