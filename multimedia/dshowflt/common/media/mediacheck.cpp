#include "common/media/mediacheck.h"

#include <algorithm>
#include <cstring>

#include "common/baseclasses/mtype.h"
#include "common/media/guids.h"
#include "common/media/mediatype.h"
#include "common/media/videoformat.h"
#include "common/media/videolayout.h"
#include "common/system/muldiv.h"

namespace {

constexpr GUID kSubtitle = {0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};

// The three colour masks behind a bitmap header, when the block holds them.
bool MasksAre(const AM_MEDIA_TYPE* type, const VideoLayout* layout, DWORD red, DWORD green, DWORD blue)
{
    ULONG at = layout->headerOffset + sizeof(BITMAPINFOHEADER);
    if (type->cbFormat < at + 12) {
        return false;
    }
    DWORD masks[3];
    std::memcpy(masks, type->pbFormat + at, sizeof(masks));
    return masks[0] == red && masks[1] == green && masks[2] == blue;
}

bool IsRgb(const GUID& subtype)
{
    const GUID* const rgb[] = {&MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_RGB24,
                               &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB8,
                               &MEDIASUBTYPE_RGB4,   &MEDIASUBTYPE_RGB1};
    return std::ranges::any_of(rgb, [&subtype](const GUID* known) { return *known == subtype; });
}

// The palette of a type and its entry count (biClrUsed when 1 to 256, else 2^biBitCount), when the block
// holds all of it.
const RGBQUAD* FindCompletePalette(const AM_MEDIA_TYPE* type, DWORD* pCount)
{
    const VideoLayout* layout = FindReadableLayout(type, false);
    return layout ? FindPalette(type->pbFormat, type->cbFormat, layout->headerOffset, pCount) : nullptr;
}

// Copies a complete palette into room for 256 entries.
void CopyCompletePalette(const AM_MEDIA_TYPE* type, RGBQUAD* out)
{
    DWORD count = 0;
    if (const RGBQUAD* palette = FindCompletePalette(type, &count)) {
        std::memcpy(out, palette, 4 * count);
    }
}

BOOL IsGreyPalette(const BYTE* block, ULONG blockSize, int headerOffset)
{
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.formattype = headerOffset == 72 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    type.pbFormat = const_cast<BYTE*>(block);
    type.cbFormat = blockSize;
    return HasGreyPalette(&type);
}

}  // namespace

HRESULT CheckVideoType(const AM_MEDIA_TYPE* pType, DWORD flags, int formatChoice)
{
    if (!pType || pType->majortype != MEDIATYPE_Video) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    bool videoInfo = pType->formattype == FORMAT_VideoInfo,
         videoInfo2 = pType->formattype == FORMAT_VideoInfo2;
    if (formatChoice == 0 ? !videoInfo : formatChoice == 1 ? !videoInfo2 : !(videoInfo || videoInfo2)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const BITMAPINFOHEADER* h = GetBitmapInfoHeader(pType);
    if (!h) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    const VideoLayout* layout = FindVideoLayout(pType->formattype);
    const GUID& s = pType->subtype;
    WORD bits = h->biBitCount;
    DWORD compression = h->biCompression;
    bool evenWidth = (h->biWidth & 1) == 0;
    bool accepted = false;
    if ((flags & CHECK_RGB32) && (s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32)) {
        accepted = bits == 32 && (compression == BI_RGB || (compression == BI_BITFIELDS &&
                                                            MasksAre(pType, layout, 0xFF0000, 0xFF00, 0xFF)));
    } else if ((flags & CHECK_RGB24) && s == MEDIASUBTYPE_RGB24) {
        accepted = bits == 24 && compression == BI_RGB;
    } else if ((flags & (CHECK_GREY8 | CHECK_RGB8)) && s == MEDIASUBTYPE_RGB8) {
        accepted = bits == 8 && compression == BI_RGB && ((flags & CHECK_RGB8) || HasGreyPalette(pType));
    } else if ((flags & CHECK_RGB565) && s == MEDIASUBTYPE_RGB565) {
        accepted = bits == 16 && compression == BI_BITFIELDS && MasksAre(pType, layout, 0xF800, 0x07E0, 0x1F);
    } else if ((flags & CHECK_RGB555) && (s == MEDIASUBTYPE_RGB555 || s == MEDIASUBTYPE_ARGB1555)) {
        accepted = bits == 16 && (compression == BI_RGB || (compression == BI_BITFIELDS &&
                                                            MasksAre(pType, layout, 0x7C00, 0x03E0, 0x1F)));
    } else if (((flags & CHECK_YUY2) && s == KSUBTYPE_YUY2) || ((flags & CHECK_UYVY) && s == KSUBTYPE_UYVY) ||
               ((flags & CHECK_YUYV) && s == KSUBTYPE_YUYV)) {
        accepted = bits == 16 && evenWidth;
    } else if ((flags & CHECK_YV12) && s == KSUBTYPE_YV12) {
        accepted = bits == 12 && evenWidth && (h->biHeight & 1) == 0;
    } else if ((flags & CHECK_IYU2) && s == KSUBTYPE_IYU2) {
        accepted = bits == 24;
    } else if ((flags & (CHECK_KGRY12 | CHECK_KGRY16)) && s == KSUBTYPE_KGRY) {
        accepted = (bits == 12 && (flags & CHECK_KGRY12)) || (bits == 16 && (flags & CHECK_KGRY16));
    }
    return accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CheckAudioType(const AM_MEDIA_TYPE* pType, DWORD flags)
{
    if (!pType || pType->majortype != MEDIATYPE_Audio || pType->formattype != FORMAT_WaveFormatEx ||
        !pType->pbFormat || pType->cbFormat <= 17) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (flags & CHECK_ANY_AUDIO) {
        return S_OK;
    }
    WORD tag = 0;
    std::memcpy(&tag, pType->pbFormat, sizeof(tag));
    return (flags & CHECK_PCM) && pType->subtype == MEDIASUBTYPE_PCM && tag == 1 ? S_OK
                                                                                 : VFW_E_TYPE_NOT_ACCEPTED;
}

BOOL IsRgbSubtype(const AM_MEDIA_TYPE* pType)
{
    return pType && IsRgb(pType->subtype);
}

BOOL IsBottomUpRgb(const AM_MEDIA_TYPE* pType)
{
    const BITMAPINFOHEADER* h = IsRgbSubtype(pType) ? GetBitmapInfoHeader(pType) : nullptr;
    return h && h->biHeight > 0;
}

DWORD GetPaletteEntryCount(const BITMAPINFOHEADER* pHeader)
{
    if (pHeader->biClrUsed >= 1 && pHeader->biClrUsed <= 256) {
        return pHeader->biClrUsed;
    }
    return pHeader->biBitCount <= 8 ? 1u << pHeader->biBitCount : 0;
}

const RGBQUAD* GetColourTable(const BITMAPINFOHEADER* pHeader)
{
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(pHeader) +
                                            ColourTableOffset(*pHeader));
}

BOOL HasCompletePalette(const AM_MEDIA_TYPE* pType)
{
    DWORD count = 0;
    return FindCompletePalette(pType, &count) != nullptr;
}

const RGBQUAD* GetPalette(const AM_MEDIA_TYPE* pType)
{
    DWORD count = 0;
    return FindCompletePalette(pType, &count);
}

HRESULT CopyPalette(AM_MEDIA_TYPE* pTo, const AM_MEDIA_TYPE* pFrom)
{
    if (!pTo || !pFrom) {
        return E_POINTER;
    }
    DWORD count = 0;
    const RGBQUAD* from = FindCompletePalette(pFrom, &count);
    BITMAPINFOHEADER* to = GetBitmapInfoHeader(pTo);
    const BITMAPINFOHEADER* fromHeader = GetBitmapInfoHeader(pFrom);
    if (!from || !to || to->biBitCount != fromHeader->biBitCount) {
        return E_INVALIDARG;
    }
    // The destination's block must hold the whole palette.
    const VideoLayout* layout = FindVideoLayout(pTo->formattype);
    unsigned long long end =
        static_cast<unsigned long long>(layout->headerOffset) + ColourTableOffset(*to) + 4ull * count;
    if (end > pTo->cbFormat) {
        return E_INVALIDARG;
    }
    std::memmove(reinterpret_cast<BYTE*>(to) + ColourTableOffset(*to), from, 4 * count);
    to->biClrUsed = count;
    return S_OK;
}

BOOL HasGreyPaletteVih(const VIDEOINFOHEADER* pHeader, ULONG blockSize)
{
    return pHeader && IsGreyPalette(reinterpret_cast<const BYTE*>(pHeader), blockSize, 48);
}

BOOL HasGreyPaletteVih2(const VIDEOINFOHEADER2* pHeader, ULONG blockSize)
{
    return pHeader && IsGreyPalette(reinterpret_cast<const BYTE*>(pHeader), blockSize, 72);
}

namespace {

// What GetVideoInfoHeader and GetVideoInfoHeader2 share: the checks, a cleared record, the header that
// `copy` writes into it from the type's layout, and the palette when asked.
template <class Record, class Copy>
HRESULT CopyVideoHeader(const AM_MEDIA_TYPE* pType, Record* pOut, BOOL copyPalette, Copy copy)
{
    if (!pType || !pOut) {
        return E_POINTER;
    }
    const VideoLayout* layout = FindReadableLayout(pType, true);
    if (!layout || pType->formattype == FORMAT_MPEGVideo) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    std::memset(pOut, 0, sizeof(*pOut));
    copy(*layout);
    if (copyPalette) {
        CopyCompletePalette(pType, pOut->bmiColors);
    }
    return S_OK;
}

}  // namespace

HRESULT GetVideoInfoHeader(const AM_MEDIA_TYPE* pType, VIDEOINFO* pOut, BOOL copyPalette)
{
    return CopyVideoHeader(pType, pOut, copyPalette, [&](const VideoLayout& layout) {
        if (layout.isVideoInfo2) {
            ConvertVideoInfo2Header(*AsVideoInfo2(pType), reinterpret_cast<VIDEOINFOHEADER*>(pOut), FALSE);
        } else {
            std::memcpy(pOut, pType->pbFormat, sizeof(VIDEOINFOHEADER));
        }
    });
}

HRESULT GetVideoInfoHeader2(const AM_MEDIA_TYPE* pType, VIDEOINFO2* pOut, BOOL copyPalette)
{
    return CopyVideoHeader(pType, pOut, copyPalette, [&](const VideoLayout& layout) {
        if (layout.isVideoInfo2) {
            std::memcpy(&pOut->hdr, pType->pbFormat, sizeof(VIDEOINFOHEADER2));
        } else {
            ConvertVideoInfoHeader(*AsVideoInfo(pType), &pOut->hdr);
        }
    });
}

HRESULT SetAvgTimePerFrame(AM_MEDIA_TYPE* pType, LONGLONG avgTimePerFrame)
{
    if (!FindReadableLayout(pType, false)) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    reinterpret_cast<VIDEOINFOHEADER*>(pType->pbFormat)->AvgTimePerFrame = avgTimePerFrame;
    return S_OK;
}

BOOL FixNtscFrameTime(AM_MEDIA_TYPE* pType)
{
    if (!FindReadableLayout(pType, false)) {
        return FALSE;
    }
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pType->pbFormat);
    if (info->AvgTimePerFrame != 333667) {
        return FALSE;
    }
    info->AvgTimePerFrame = 333666;
    return TRUE;
}

HRESULT SetPictureAspect(AM_MEDIA_TYPE* pType, int x, int y)
{
    const BITMAPINFOHEADER* h = GetBitmapInfoHeader(pType);
    if (!h) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    if (!FindVideoLayout(pType->formattype)->isVideoInfo2) {
        if (static_cast<long long>(h->biWidth) * y == Magnitude(h->biHeight) * x) {
            return S_OK;  // the size already shows the aspect
        }
        HRESULT hr = ConvertToVideoInfo2(pType);
        if (FAILED(hr)) {
            return hr;
        }
    }
    auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(pType->pbFormat);
    info->dwPictAspectRatioX = static_cast<DWORD>(x);
    info->dwPictAspectRatioY = static_cast<DWORD>(y);
    return S_OK;
}

HRESULT AdaptToPictureAspect(AM_MEDIA_TYPE* pType, const AM_MEDIA_TYPE* pVideoInfo2)
{
    const VideoLayout* layout = FindReadableLayout(pType, true);
    const VideoLayout* otherLayout = FindReadableLayout(pVideoInfo2, true);
    if (!layout || !otherLayout || !otherLayout->isVideoInfo2) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    const VIDEOINFOHEADER2& other = *AsVideoInfo2(pVideoInfo2);
    if (layout->isVideoInfo2) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(pType->pbFormat);
        info->dwBitRate = other.dwBitRate;
        info->dwBitErrorRate = other.dwBitErrorRate;
        info->dwControlFlags = other.dwControlFlags;
        // An aspect that differs from the own by exactly one is a rounding of the same one.
        if (other.dwPictAspectRatioX != info->dwPictAspectRatioX + 1) {
            info->dwPictAspectRatioX = other.dwPictAspectRatioX;
        }
        if (other.dwPictAspectRatioY != info->dwPictAspectRatioY + 1) {
            info->dwPictAspectRatioY = other.dwPictAspectRatioY;
        }
        return S_OK;
    }
    if (other.dwPictAspectRatioX == 0 || other.dwPictAspectRatioY == 0) {
        return S_OK;
    }
    BITMAPINFOHEADER* h = GetBitmapInfoHeader(pType);
    long long height = Magnitude(h->biHeight);
    int width =
        KMulDiv(static_cast<int>(height > 0x7FFFFFFF ? 0x7FFFFFFF : height),
                static_cast<int>(other.dwPictAspectRatioX), static_cast<int>(other.dwPictAspectRatioY));
    int alignedWidth = 0, alignedHeight = 0, stride = 0, size = 0;
    HRESULT hr = GetVideoFormatLayout(GetVideoFormatId(pType), width, static_cast<int>(height), TRUE,
                                      &alignedWidth, &alignedHeight, &stride, &size, nullptr, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    h->biWidth = alignedWidth;
    h->biSizeImage = static_cast<DWORD>(size);
    return S_OK;
}

void GetVisibleSize(const RECT* pRect, int width, int height, int* pWidth, int* pHeight)
{
    long long w = width, h = height < 0 ? -static_cast<long long>(height) : height;
    if (pRect && !(pRect->left == 0 && pRect->top == 0 && pRect->right == 0 && pRect->bottom == 0)) {
        long long rw = static_cast<long long>(pRect->right) - pRect->left;
        long long rh = static_cast<long long>(pRect->bottom) - pRect->top;
        w = rw < 0 ? 0 : rw < w ? rw : w;
        h = rh < 0 ? 0 : rh < h ? rh : h;
    }
    *pWidth = static_cast<int>(w);
    *pHeight = static_cast<int>(h > 0x7FFFFFFF ? 0x7FFFFFFF : h);
}

HRESULT GetVisibleSizeAndStride(const AM_MEDIA_TYPE* pType, int* pWidth, int* pHeight, int* pStride,
                                int* pFrameHeight)
{
    const VideoLayout* layout = FindReadableLayout(pType, true);
    if (!layout) {
        return VFW_E_INVALID_MEDIA_TYPE;
    }
    const BITMAPINFOHEADER* h = GetBitmapInfoHeader(pType);
    int width = 0, height = 0;
    GetVisibleSize(&AsVideoInfo(pType)->rcTarget, h->biWidth, h->biHeight, &width, &height);
    DWORD c = h->biCompression;
    long long frameWidth = h->biWidth;
    long long stride;
    if (c == MakeFourcc('P', '0', '1', '0')) {
        stride = 2 * frameWidth;
    } else if (c == MakeFourcc('V', '2', '1', '0') || c == MakeFourcc('v', '2', '1', '0')) {
        stride = ((frameWidth + 5) / 6 * 16 + 127) / 128 * 128;
    } else if (c == MakeFourcc('I', '4', '2', '0') || c == MakeFourcc('N', 'V', '1', '2') ||
               c == MakeFourcc('Y', 'V', '1', '2') || c == MakeFourcc('Y', 'V', 'U', '9') ||
               c == MakeFourcc('I', 'Y', 'U', 'V')) {
        stride = frameWidth;
    } else {
        stride = (frameWidth * h->biBitCount + 31) / 32 * 4;
    }
    if (pWidth) {
        *pWidth = width;
    }
    if (pHeight) {
        *pHeight = height;
    }
    if (pStride) {
        *pStride = stride > 0x7FFFFFFF || stride < 0 ? 0 : static_cast<int>(stride);
    }
    if (pFrameHeight) {
        long long frameHeight = Magnitude(h->biHeight);
        *pFrameHeight = static_cast<int>(frameHeight > 0x7FFFFFFF ? 0x7FFFFFFF : frameHeight);
    }
    return S_OK;
}

HRESULT CopySampleProperties(IMediaSample* pSource, IMediaSample* pTarget, DWORD flags)
{
    if (!pSource || !pTarget) {
        return E_POINTER;
    }
    auto answered = [](HRESULT hr) { return hr == S_OK || hr == S_FALSE; };
    if (flags & COPY_TIMES) {
        REFERENCE_TIME start = 0, stop = 0;
        HRESULT hr = pSource->GetTime(&start, &stop);
        if (hr == S_OK) {
            pTarget->SetTime(&start, &stop);
        } else if (hr == VFW_S_NO_STOP_TIME) {
            pTarget->SetTime(&start, nullptr);
        } else {
            pTarget->SetTime(nullptr, nullptr);
        }
    }
    if (flags & COPY_MEDIA_TIMES) {
        LONGLONG start = 0, stop = 0;
        if (pSource->GetMediaTime(&start, &stop) == S_OK) {
            pTarget->SetMediaTime(&start, &stop);
        } else {
            pTarget->SetMediaTime(nullptr, nullptr);
        }
    }
    if (flags & COPY_MEDIA_TYPE) {
        AM_MEDIA_TYPE* type = nullptr;
        HRESULT hr = pSource->GetMediaType(&type);
        if (!answered(hr)) {
            return E_UNEXPECTED;
        }
        pTarget->SetMediaType(type);
        if (type) {
            DeleteMediaType(type);
        }
    }
    auto copyFlag = [&](DWORD bit, auto get, auto set) {
        if (!(flags & bit)) {
            return true;
        }
        HRESULT hr = get();
        set(hr == S_OK);
        return answered(hr);
    };
    if (!copyFlag(
            COPY_PREROLL, [&] { return pSource->IsPreroll(); }, [&](BOOL on) { pTarget->SetPreroll(on); }) ||
        !copyFlag(
            COPY_DISCONTINUITY, [&] { return pSource->IsDiscontinuity(); },
            [&](BOOL on) { pTarget->SetDiscontinuity(on); }) ||
        !copyFlag(
            COPY_SYNC_POINT, [&] { return pSource->IsSyncPoint(); },
            [&](BOOL on) { pTarget->SetSyncPoint(on); })) {
        return E_UNEXPECTED;
    }
    if (flags & COPY_DATA) {
        BYTE *from = nullptr, *to = nullptr;
        if (FAILED(pSource->GetPointer(&from)) || FAILED(pTarget->GetPointer(&to)) || !from || !to) {
            return E_UNEXPECTED;
        }
        // Only what the source holds, and only what the target can take.
        LONG length = pSource->GetActualDataLength();
        if (length < 0 || length > pSource->GetSize() || length > pTarget->GetSize()) {
            return VFW_E_BUFFER_OVERFLOW;
        }
        std::memcpy(to, from, static_cast<size_t>(length));
        pTarget->SetActualDataLength(length);
    }
    return S_OK;
}

char GetMajorTypeLetter(const GUID& majorType)
{
    if (majorType == MEDIATYPE_Video) {
        return 'V';
    }
    if (majorType == MEDIATYPE_Audio) {
        return 'A';
    }
    if (majorType == MEDIATYPE_AUXLine21Data) {
        return 'C';
    }
    return majorType == kSubtitle ? 'S' : '?';
}
