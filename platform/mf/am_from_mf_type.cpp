// Media Foundation type to DirectShow type.

#include "platform/mf/own_media_type_conversion.h"
#include "platform/mf/video_format_rules.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <numeric>

using namespace mf_types;

namespace {

// The bytes behind the header that a format block may carry; more is not a video type's.
constexpr UINT32 MAX_USER_DATA = 1 << 24;

// The frame size, the bitmap size that goes into the header, which is larger when rows are padded,
// and the visible rectangle. A source left all zero means that no rectangle was given and no
// padding was found.
struct Picture {
    UINT32 width = 0, height = 0;
    LONG bitmapWidth = 0, bitmapHeight = 0;
    RECT source{};
};

// Sizes beyond MAX_PICTURE_SIDE give E_INVALIDARG.
HRESULT DescribePicture(IMFMediaType* type, const VideoLayout* layout, Picture& picture)
{
    // The result is not checked: a type without a frame size goes on as 0 by 0.
    MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &picture.width, &picture.height);
    if (picture.width > MAX_PICTURE_SIDE || picture.height > MAX_PICTURE_SIDE)
        return E_INVALIDARG;
    const LONG width = static_cast<LONG>(picture.width), height = static_cast<LONG>(picture.height);
    LONGLONG stride = 0;
    UINT32 raw;
    // The attribute is stored unsigned but holds a signed stride, hence the cast through INT32.
    // Without it, RGB counts as bottom-up, which is a negative stride.
    if (SUCCEEDED(type->GetUINT32(MF_MT_DEFAULT_STRIDE, &raw)))
        stride = static_cast<INT32>(raw);
    else if (layout)
        stride = LONGLONG{width} * layout->bytesPerPixel * (layout->rgb ? -1 : 1);
    // Converts the stride from bytes to pixels. At 4 bytes per pixel a stride of -7808 is 1952
    // pixels, so a 1920-wide frame gets a bitmap width of 1952 and the source rectangle below
    // marks the 1920 visible ones.
    const LONGLONG strideWidth = layout ? std::llabs(stride) / layout->bytesPerPixel : 0;
    if (strideWidth > MAX_PICTURE_SIDE)
        return E_INVALIDARG;
    picture.bitmapWidth = strideWidth > width ? static_cast<LONG>(strideWidth) : width;
    // Top-down RGB has a negative height; YUV is always top-down with a positive one.
    picture.bitmapHeight = layout && layout->rgb && stride > 0 ? -height : height;

    MFVideoArea area;
    UINT32 size = 0;
    // An aperture of the exact structure size takes precedence over the rectangle derived from
    // padding. Only the whole part of each offset is used; the fraction is dropped.
    if (SUCCEEDED(type->GetBlob(MF_MT_MINIMUM_DISPLAY_APERTURE, reinterpret_cast<UINT8*>(&area), sizeof area,
                                &size)) &&
        size == sizeof area) {
        if (area.Area.cx < 0 || area.Area.cy < 0 || area.Area.cx > MAX_PICTURE_SIDE ||
            area.Area.cy > MAX_PICTURE_SIDE)
            return E_INVALIDARG;
        picture.source = {area.OffsetX.value, area.OffsetY.value, area.OffsetX.value + area.Area.cx,
                          area.OffsetY.value + area.Area.cy};
    } else if (picture.bitmapWidth > width) {
        picture.source = {0, 0, width, height};
    }
    return S_OK;
}

// The fields that VIDEOINFOHEADER and VIDEOINFOHEADER2 share, up to the bitmap header.
template <class Header>
void FillVideoHeader(IMFMediaType* type, const Picture& picture, Header& header)
{
    header.rcSource = header.rcTarget = picture.source;
    header.dwBitRate = MFGetAttributeUINT32(type, MF_MT_AVG_BITRATE, 0);
    header.dwBitErrorRate = MFGetAttributeUINT32(type, MF_MT_AVG_BIT_ERROR_RATE, 0);
    UINT32 numerator = 0, denominator = 0;
    // Without a frame rate the field keeps the zero from the cleared block.
    if (SUCCEEDED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &numerator, &denominator)))
        header.AvgTimePerFrame = FrameRateToAvgTimePerFrame(numerator, denominator);
}

// Picture aspect is frame size times pixel aspect, reduced: 1440x1080 with 4:3 pixels gives
// 5760:3240, which is 16:9. The products are formed in 64 bits, and a result that does not fit a
// DWORD leaves both fields at zero.
void FillPictureAspect(IMFMediaType* type, const Picture& picture, VIDEOINFOHEADER2& header)
{
    UINT32 x = 1, y = 1;
    if (FAILED(MFGetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, &x, &y)) || !x || !y)
        x = y = 1;
    ULONGLONG width = ULONGLONG{picture.width} * x, height = ULONGLONG{picture.height} * y;
    // Also keeps the divisor below from being zero, since gcd(0, 0) is 0.
    if (!width || !height)
        return;
    const ULONGLONG divisor = std::gcd(width, height);
    width /= divisor;
    height /= divisor;
    if (width <= MAXDWORD && height <= MAXDWORD) {
        header.dwPictAspectRatioX = static_cast<DWORD>(width);
        header.dwPictAspectRatioY = static_cast<DWORD>(height);
    }
}

// Needs the subtype and sample size already set in result. The format fields of result are written
// only at the end, so on failure it never refers to a freed block.
HRESULT BuildVideoFormat(IMFMediaType* type, REFGUID format, AM_MEDIA_TYPE& result)
{
    const VideoLayout* layout = FindVideoLayout(result.subtype);
    Picture picture;
    const HRESULT hr = DescribePicture(type, layout, picture);
    if (FAILED(hr))
        return hr;
    UINT32 extra = 0;
    if (FAILED(type->GetBlobSize(MF_MT_USER_DATA, &extra)))
        extra = 0;
    if (extra > MAX_USER_DATA)
        return E_INVALIDARG;

    const bool second = format == FORMAT_VideoInfo2;
    // The two headers differ in length before their bitmap header, so everything from there on is
    // addressed through this offset.
    const size_t headerOffset =
        second ? offsetof(VIDEOINFOHEADER2, bmiHeader) : offsetof(VIDEOINFOHEADER, bmiHeader);
    const size_t size = headerOffset + sizeof(BITMAPINFOHEADER) + extra;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block)
        return E_OUTOFMEMORY;
    // Fields that are not set below, or whose attributes are missing, rely on reading as zero.
    std::memset(block, 0, size);
    if (second) {
        auto& header = *reinterpret_cast<VIDEOINFOHEADER2*>(block);
        FillVideoHeader(type, picture, header);
        header.dwInterlaceFlags = InterlaceModeToFlags(MFGetAttributeUINT32(type, MF_MT_INTERLACE_MODE, 0));
        FillPictureAspect(type, picture, header);
    } else {
        FillVideoHeader(type, picture, *reinterpret_cast<VIDEOINFOHEADER*>(block));
    }

    auto& bitmap = *reinterpret_cast<BITMAPINFOHEADER*>(block + headerOffset);
    // The size includes the extra bytes, which is how a reader finds them behind the header: 10
    // extra bytes make it 50.
    bitmap.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + extra);
    bitmap.biWidth = picture.bitmapWidth;
    bitmap.biHeight = picture.bitmapHeight;
    bitmap.biPlanes = 1;
    if (layout) {
        bitmap.biBitCount = layout->bitCount;
        // For the layouts that are not RGB, the first field of the subtype GUID serves as the
        // compression code.
        bitmap.biCompression = layout->rgb ? BI_RGB : result.subtype.Data1;
        bitmap.biSizeImage = GetImageSize(*layout, picture.bitmapWidth, picture.bitmapHeight);
    } else {
        bitmap.biCompression = IsFourCCSubtype(result.subtype) ? result.subtype.Data1 : 0;
        bitmap.biSizeImage = result.lSampleSize;
    }
    if (extra && FAILED(type->GetBlob(MF_MT_USER_DATA, block + headerOffset + sizeof(BITMAPINFOHEADER), extra,
                                      nullptr))) {
        CoTaskMemFree(block);
        return E_UNEXPECTED;
    }
    // A sample size stated by the type is kept; only a zero is replaced by the image size.
    if (!result.lSampleSize)
        result.lSampleSize = bitmap.biSizeImage;
    result.formattype = format;
    result.cbFormat = static_cast<ULONG>(size);
    result.pbFormat = block;
    return S_OK;
}

// A format block that this library does not interpret, kept whole in MF_MT_USER_DATA.
HRESULT CopyOpaqueFormat(IMFMediaType* type, REFGUID format, AM_MEDIA_TYPE& result)
{
    UINT32 size = 0;
    if (FAILED(type->GetBlobSize(MF_MT_USER_DATA, &size)))
        size = 0;
    result.formattype = format;
    // No user data is a valid case: the format type is set and the block stays null.
    if (!size)
        return S_OK;
    if (size > MAX_USER_DATA)
        return E_INVALIDARG;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!block)
        return E_OUTOFMEMORY;
    if (FAILED(type->GetBlob(MF_MT_USER_DATA, block, size, nullptr))) {
        CoTaskMemFree(block);
        return E_UNEXPECTED;
    }
    result.cbFormat = size;
    result.pbFormat = block;
    return S_OK;
}

}  // namespace

// Builds the whole result in a local and copies it out last, so the caller's structure is
// untouched on failure. On success the caller owns pbFormat, which comes from CoTaskMemAlloc.
HRESULT OwnMFTypeToAMMediaType(IMFMediaType* pMFType, REFGUID formatType, AM_MEDIA_TYPE* pAMType)
{
    if (!pMFType || !pAMType)
        return E_POINTER;
    AM_MEDIA_TYPE result{};
    GUID major, subtype = GUID_NULL;
    const HRESULT hr = pMFType->GetGUID(MF_MT_MAJOR_TYPE, &major);
    if (FAILED(hr))
        return hr;
    pMFType->GetGUID(MF_MT_SUBTYPE, &subtype);
    result.majortype = major;
    result.subtype = ToAMSubtype(subtype);
    result.bFixedSizeSamples = MFGetAttributeUINT32(pMFType, MF_MT_FIXED_SIZE_SAMPLES, FALSE) != 0;
    // Inverted sense: a type that does not say otherwise counts as having independent samples, so
    // it is not marked as temporally compressed.
    result.bTemporalCompression = MFGetAttributeUINT32(pMFType, MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE) == 0;
    result.lSampleSize = MFGetAttributeUINT32(pMFType, MF_MT_SAMPLE_SIZE, 0);

    GUID original = GUID_NULL, format = formatType;
    pMFType->GetGUID(MF_MT_AM_FORMAT_TYPE, &original);
    // The caller's choice comes first, then the format type recorded in the media type, then
    // VIDEOINFOHEADER2 for video. Other major types end up with no format block.
    if (format == GUID_NULL)
        format = original != GUID_NULL        ? original
                 : major == MFMediaType_Video ? FORMAT_VideoInfo2
                                              : GUID_NULL;

    HRESULT built = S_OK;
    if (format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2)
        built = BuildVideoFormat(pMFType, format, result);
    else if (format != GUID_NULL)
        built = format == original ? CopyOpaqueFormat(pMFType, format, result) : E_INVALIDARG;
    if (FAILED(built))
        return built;
    *pAMType = result;
    return S_OK;
}
