/*
 * Translates DirectShow media types into SDK encoder and stage parameters, and points SDK surfaces
 * at the planes inside an input buffer. Both header kinds are first brought into one
 * VIDEOINFOHEADER2 form, from which the checks and the parameters are derived. ApplyInputFormat
 * repeats the check itself, so it can be called directly. Mapping a buffer is a separate, later
 * step: it relies on the format and crop already held in the surface's Info.
 */
#include "engine/host/input_format.h"

#include <cstdlib>
#include <cstring>

#include "common/media/guids.h"
#include "common/media/videolayout.h"
#include "engine/host/param_mapping.h"
#include "engine/params/media_utils.h"

namespace {

mfxU16 RoundUp(uint32_t value, uint32_t alignment)
{
    // The alignment may be any number but zero, not only a power of two. 1080 aligned to 32 gives
    // 1111 / 32 * 32 = 1088.
    return static_cast<mfxU16>((value + alignment - 1) / alignment * alignment);
}

// The bytes of one row of a packed bitmap: DIB rows end on 32 bits.
uint64_t PackedPitch(const BITMAPINFOHEADER& header, uint32_t bytesPerPixel)
{
    // Five pixels of 2 bytes take 10 bytes; 10 + 3 = 13, and clearing the low two bits gives a
    // pitch of 12.
    return (static_cast<uint64_t>(std::abs(header.biWidth)) * bytesPerPixel + 3) & ~uint64_t{3};
}

}  // namespace

// I420 and IYUV stay separate values here, although ApplyInputFormat treats them alike. None makes
// CheckInputFormat refuse the type.
InputSubtype FindInputSubtype(const GUID& subtype)
{
    if (subtype == KSUBTYPE_NV12) {
        return InputSubtype::NV12;
    }
    if (subtype == KSUBTYPE_YUY2) {
        return InputSubtype::YUY2;
    }
    if (subtype == KSUBTYPE_YV12) {
        return InputSubtype::YV12;
    }
    if (subtype == KSUBTYPE_I420) {
        return InputSubtype::I420;
    }
    if (subtype == KSUBTYPE_IYUV) {
        return InputSubtype::IYUV;
    }
    if (subtype == MEDIASUBTYPE_RGB32) {
        return InputSubtype::RGB32;
    }
    return InputSubtype::None;
}

void ReadAsVideoInfo2(const AM_MEDIA_TYPE* pType, VIDEOINFOHEADER2* pOut)
{
    // Zeroing first means that a missing, unknown or too short format block reads as an empty
    // header, not as leftover stack contents.
    std::memset(pOut, 0, sizeof(*pOut));
    if (!pType->pbFormat) {
        return;
    }
    if (pType->formattype == FORMAT_VideoInfo2 && pType->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        std::memcpy(pOut, pType->pbFormat, sizeof(*pOut));
    } else if (pType->formattype == FORMAT_VideoInfo && pType->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pType->pbFormat);
        pOut->rcSource = vih->rcSource;
        pOut->rcTarget = vih->rcTarget;
        pOut->dwBitRate = vih->dwBitRate;
        pOut->dwBitErrorRate = vih->dwBitErrorRate;
        pOut->AvgTimePerFrame = vih->AvgTimePerFrame;
        pOut->bmiHeader = vih->bmiHeader;
        // VIDEOINFOHEADER carries no aspect ratio, so the bitmap's own size serves, which means
        // square pixels when the whole bitmap is shown. It is made even like the crop in
        // ApplyInputFormat: 1921 becomes 1920.
        pOut->dwPictAspectRatioX = static_cast<DWORD>(vih->bmiHeader.biWidth) & ~1u;
        pOut->dwPictAspectRatioY = static_cast<DWORD>(std::abs(vih->bmiHeader.biHeight)) & ~1u;
    }
}

void GetPictureSize(const VIDEOINFOHEADER2& vih, uint32_t* pWidth, uint32_t* pHeight)
{
    // Each axis falls back to the bitmap size on its own when the source rectangle has no positive
    // extent there. The height needs its absolute value because top-down bitmaps store it as
    // negative.
    const LONG w = vih.rcSource.right - vih.rcSource.left;
    const LONG h = vih.rcSource.bottom - vih.rcSource.top;
    *pWidth = static_cast<mfxU16>(w > 0 ? w : vih.bmiHeader.biWidth);
    *pHeight = static_cast<mfxU16>(h > 0 ? h : std::abs(vih.bmiHeader.biHeight));
}

HRESULT CheckInputFormat(const AM_MEDIA_TYPE* pType)
{
    if (!pType) {
        return E_POINTER;
    }
    if (pType->majortype != MEDIATYPE_Video) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    const InputSubtype subtype = FindInputSubtype(pType->subtype);
    if (subtype == InputSubtype::None || !GetBitmapInfoHeader(pType)) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    VIDEOINFOHEADER2 vih;
    ReadAsVideoInfo2(pType, &vih);
    uint32_t w, h;
    GetPictureSize(vih, &w, &h);
    // NV12 is what the encoder takes directly, so the limit on converted pixels leaves it out. The
    // product is formed in 64 bits to keep it from wrapping.
    if (static_cast<uint64_t>(w) * h > MAX_CONVERTED_PIXELS && subtype != InputSubtype::NV12) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

// A zero crop leaves that axis's crop field alone and aligns the present size instead. The crop
// itself is not rounded: 1366x768 with a width alignment of 16 gives a 1376x768 frame around a
// 1366x768 crop.
HRESULT AlignFrameSize(mfxFrameInfo* pInfo, mfxU16 cropW, mfxU16 cropH, mfxU16 widthAlignment)
{
    if (!pInfo) {
        return E_POINTER;
    }
    if (cropH != 0) {
        pInfo->CropH = cropH;
    } else {
        cropH = pInfo->Height;
    }
    if (cropW != 0) {
        pInfo->CropW = cropW;
    } else {
        cropW = pInfo->Width;
    }
    pInfo->Width = RoundUp(cropW, widthAlignment);
    // The SDK asks for heights in multiples of 16 for progressive and 32 for interlaced content;
    // 32 satisfies both.
    pInfo->Height = RoundUp(cropH, 32);
    return S_OK;
}

HRESULT ApplyInputFormat(const AM_MEDIA_TYPE* pType, const InputFormatRules& rules, mfxVideoParam* pEnc,
                         mfxVideoParam* pVpp, InputFormatResult* pResult)
{
    if (const HRESULT hr = CheckInputFormat(pType); FAILED(hr)) {
        return hr;
    }
    VIDEOINFOHEADER2 vih;
    ReadAsVideoInfo2(pType, &vih);
    const InputSubtype subtype = FindInputSubtype(pType->subtype);
    uint32_t w, h;
    GetPictureSize(vih, &w, &h);

    // Work goes on in copies, because several steps below can still fail and the caller's
    // parameters must then be unchanged.
    mfxVideoParam enc = *pEnc;
    mfxVideoParam vpp = *pVpp;
    mfxFrameInfo& fi = enc.mfx.FrameInfo;
    fi.FourCC = MFX_FOURCC_NV12;
    // 4:2:0 chroma covers two pixels in each direction, so an odd picture loses its last column or
    // row in the encoder: 1281 becomes 1280.
    fi.CropW = static_cast<mfxU16>(w & ~1u);
    fi.CropH = static_cast<mfxU16>(h & ~1u);
    fi.Width = RoundUp(fi.CropW, rules.widthAlignment);
    fi.Height = RoundUp(fi.CropH, 32);
    const DWORD interlace = vih.dwInterlaceFlags;
    // An interlaced type that also has bit 0x80 set is encoded as progressive.
    if ((interlace & AMINTERLACE_IsInterlaced) && !(interlace & 0x80)) {
        fi.PicStruct =
            (interlace & AMINTERLACE_Field1First) ? MFX_PICSTRUCT_FIELD_TFF : MFX_PICSTRUCT_FIELD_BFF;
    } else {
        fi.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
    }
    if (ConvertDisplayToPixelAspect(vih.dwPictAspectRatioX, vih.dwPictAspectRatioY, fi.CropW, fi.CropH,
                                    &fi.AspectRatioW, &fi.AspectRatioH) != MFX_ERR_NONE) {
        return E_FAIL;
    }
    // A missing frame time means about 30 frames/s, never an infinite rate.
    const double fps = rules.frameRateOverrideX100 ? rules.frameRateOverrideX100 / 100.0
                                                   : FrameRateFromFrameTime(vih.AvgTimePerFrame);
    if (const mfxStatus sts = ConvertFrameRate(fps, &fi.FrameRateExtN, &fi.FrameRateExtD);
        sts != MFX_ERR_NONE) {
        return sts;
    }
    fi.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
    enc.IOPattern = MFX_IOPATTERN_IN_SYSTEM_MEMORY;

    InputFormatResult result{FALSE, FALSE, fps};
    mfxFrameInfo& in = vpp.vpp.In;
    in = fi;
    // The stage reads the picture without padding while the encoder's frame is aligned: for
    // 1920x1080 the input is 1080 lines high, the output 1088. The copy of fi must come after its
    // crop, rate and picture structure are final.
    in.Width = fi.CropW;
    in.Height = fi.CropH;
    switch (subtype) {
    case InputSubtype::YUY2: in.FourCC = MFX_FOURCC_YUY2; break;
    case InputSubtype::YV12: in.FourCC = MFX_FOURCC_YV12; break;
    case InputSubtype::I420:
    case InputSubtype::IYUV:
        // I420 differs from YV12 only in the order of the chroma planes, so both share a FourCC
        // and the flag carries the difference.
        in.FourCC = MFX_FOURCC_YV12;
        result.i420 = TRUE;
        break;
    case InputSubtype::RGB32:
        in.FourCC = MFX_FOURCC_RGB4;
        // An odd width or a bottom-up bitmap selects the plug-in chain. The input crop then gets
        // the picture's real size on that axis, while the output keeps the even one.
        if (w & 1) {
            in.CropW = static_cast<mfxU16>(w);
            result.rgbPluginRoute = TRUE;
        }
        if (vih.bmiHeader.biHeight > 0) {
            in.CropH = static_cast<mfxU16>(h);
            result.rgbPluginRoute = TRUE;
        }
        break;
    default: in.FourCC = MFX_FOURCC_NV12; break;
    }
    in.AspectRatioW = fi.AspectRatioW;
    in.AspectRatioH = fi.AspectRatioH;
    vpp.vpp.Out = fi;

    const uint32_t preset = EffectivePreset(rules.preset);
    // An effective preset discards the rate set earlier, so the block below calculates one for the
    // new frame size and rate. Without a preset, a nonzero rate is kept.
    if (preset != 0) {
        enc.mfx.BRCParamMultiplier = 0;
        enc.mfx.TargetKbps = 0;
    }
    if (enc.mfx.TargetKbps == 0) {
        enc.mfx.TargetKbps = enc.mfx.MaxKbps =
            CalculateDefaultBitrate(enc.mfx.CodecId, enc.mfx.TargetUsage, fi.Width, fi.Height, fps);
        // The calculated rate is meant unscaled, and a multiplier of 0 counts as 1; an old
        // multiplier would inflate it.
        enc.mfx.BRCParamMultiplier = 0;
    }
    *pEnc = enc;
    *pVpp = vpp;
    *pResult = result;
    return S_OK;
}

bool SameFrameSize(const mfxFrameInfo& a, const mfxFrameInfo& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.CropX == b.CropX && a.CropY == b.CropY &&
           a.CropW == b.CropW && a.CropH == b.CropH;
}

// Only size, crop and offsets decide whether there is a change, but then the whole description is
// taken, frame rate and format included. A null description means no change.
BOOL TakeFrameSize(const mfxFrameInfo* pInfo, mfxFrameInfo* pEncoder)
{
    if (!pInfo || SameFrameSize(*pInfo, *pEncoder)) {
        return FALSE;
    }
    *pEncoder = *pInfo;
    return TRUE;
}

void SetSurfaceInfo(mfxFrameInfo* pInfo, const mfxFrameInfo& d)
{
    *pInfo = {};
    pInfo->FourCC = d.FourCC;
    pInfo->Width = d.Width;
    pInfo->Height = d.Height;
    pInfo->CropW = d.CropW;
    pInfo->CropH = d.CropH;
    pInfo->PicStruct = d.PicStruct;
    pInfo->ChromaFormat = MFX_CHROMAFORMAT_YUV420;
}

// No pixels are copied: the surface points into the caller's buffer, which must stay valid while
// the surface is in use. Each format works out the bytes it needs and sets its plane pointers only
// if they fit in length.
mfxStatus MapInputPlanes(BYTE* p, size_t length, const BITMAPINFOHEADER& header, const RECT& source,
                         BOOL swapUV, mfxFrameSurface1* s)
{
    if (!p || !s) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo& info = s->Info;
    const uint64_t width = static_cast<uint64_t>(std::abs(header.biWidth));
    const uint64_t h = static_cast<uint64_t>(std::abs(header.biHeight));
    // Offsets count only when the rectangle has an extent on that axis and starts above zero; an
    // empty rectangle maps from the first pixel.
    const uint64_t left = source.right > source.left && source.left > 0 ? source.left : 0;
    const uint64_t top = source.bottom > source.top && source.top > 0 ? source.top : 0;
    const uint64_t cropW = info.CropW;
    const uint64_t cropH = info.CropH;
    // Past the right edge, a row would run on into the next one. The check on the height also
    // keeps h - top - cropH below from wrapping around.
    if (left + cropW > width || top + cropH > h) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    mfxFrameData& d = s->Data;
    uint64_t pitch = 0;
    uint64_t required = 0;
    switch (info.FourCC) {
    case MFX_FOURCC_NV12: {
        pitch = width;
        // U and V alternate in one half-height plane, so the left offset is rounded down to even
        // to start on a U. For a full 1920x1080 picture the plane begins at 2073600 and 3110400
        // bytes are required.
        const uint64_t uv = pitch * h + top / 2 * pitch + (left & ~uint64_t{1});
        required = pitch * h + (top + cropH + 1) / 2 * pitch;
        if (required <= length) {
            d.Y = p + top * pitch + left;
            d.UV = p + uv;
        }
        break;
    }
    case MFX_FOURCC_YV12: {
        pitch = width;
        // Each chroma plane has half the pitch and half the rows. At 1920x1080 they start at
        // 2073600 and 2592000, and the end is again 3110400.
        const uint64_t chroma = top / 2 * (pitch / 2) + left / 2;
        const uint64_t first = pitch * h;  // V, or U for I420
        const uint64_t second = first + pitch * h / 4;
        required = second + (top + cropH + 1) / 2 * (pitch / 2);
        if (required <= length) {
            d.Y = p + top * pitch + left;
            d.V = p + (swapUV ? second : first) + chroma;
            d.U = p + (swapUV ? first : second) + chroma;
        }
        break;
    }
    case MFX_FOURCC_YUY2: {
        pitch = PackedPitch(header, 2);
        required = (top + cropH) * pitch;
        if (required <= length) {
            // Two pixels share four bytes, Y U Y V, so the start moves back to a whole pair: left
            // 5 becomes 4, or 8 bytes.
            d.Y = p + top * pitch + (left & ~uint64_t{1}) * 2;
            d.U = d.Y + 1;
            d.V = d.Y + 3;
        }
        break;
    }
    case MFX_FOURCC_RGB4: {
        pitch = PackedPitch(header, 4);
        // Bottom-up: the picture's last row comes first in memory.
        const bool bottomUp = header.biHeight > 0;
        // With 1080 rows, top 0 and a crop of 1072, a bottom-up picture starts at memory row 8,
        // because the 8 rows below the crop are stored first.
        const uint64_t firstRow = bottomUp ? h - top - cropH : top;
        required = (firstRow + cropH) * pitch;
        if (required <= length) {
            d.R = p + firstRow * pitch + left * 4;
            d.G = d.R + 4;
            d.B = d.R + 8;
        }
        break;
    }
    default: return MFX_ERR_UNSUPPORTED;
    }
    // A buffer that is too short leaves the plane pointers as they were. Pitch is a 16-bit field,
    // so a longer row is refused instead of being cut.
    if (required > length || pitch > 0xFFFF) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    d.Pitch = static_cast<mfxU16>(pitch);
    return MFX_ERR_NONE;
}

BOOL IsBottomUpBitmap(const BITMAPINFOHEADER* pHeader)
{
    // In a DIB a positive height means that the bottom row is stored first; no header answers
    // FALSE.
    return pHeader && pHeader->biHeight > 0;
}

BOOL IsPluginChainBitmap(const BITMAPINFOHEADER* pHeader)
{
    // A top-down bitmap qualifies only at widths one above a multiple of 16, such as 1281; a
    // compressed one does not qualify at any size.
    return pHeader && pHeader->biCompression == BI_RGB &&
           (pHeader->biHeight > 0 || (pHeader->biWidth - 1) % 16 == 0);
}
