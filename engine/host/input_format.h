// The input rules that both host engines share: which uncompressed video types they take, how such a type
// becomes the encoder's and the pre-processing stage's frame descriptions, and how an input buffer is
// pointed at by an SDK surface without copying it. The engines differ only in the arguments (the width
// alignment, the frame-rate override). Free of state; the host thread.
#pragma once

#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <mfxstructures.h>

#include "engine/host/encoder_records.h"

// The largest picture, in pixels, that is taken in another format than NV12.
constexpr uint32_t MAX_CONVERTED_PIXELS = 4000000;

enum class InputSubtype { None, NV12, YUY2, YV12, I420, IYUV, RGB32 };

// The subtype among the six taken, tested in this order.
InputSubtype FindInputSubtype(const GUID& subtype);

// The type's format in the VIDEOINFOHEADER2 form: a VIDEOINFOHEADER gives its fields without interlace
// flags and the display aspect of its bitmap (each side with bit 0 cleared); another format gives zeros.
void ReadAsVideoInfo2(const AM_MEDIA_TYPE* pType, VIDEOINFOHEADER2* pOut);

// The picture: the source rectangle's sides where they are positive, else the bitmap's.
void GetPictureSize(const VIDEOINFOHEADER2& vih, uint32_t* pWidth, uint32_t* pHeight);

// The acceptance rules of an input type: video, one of the six subtypes, a bitmap header, and no more than
// MAX_CONVERTED_PIXELS unless NV12. S_OK or VFW_E_INVALIDMEDIATYPE (E_POINTER for null).
HRESULT CheckInputFormat(const AM_MEDIA_TYPE* pType);

struct InputFormatRules {
    mfxU16 widthAlignment;        // of the encoder's frame width
    DWORD frameRateOverrideX100;  // 0: the type's frame time
    uint32_t preset;              // of the stored record
};

struct InputFormatResult {
    BOOL rgbPluginRoute;  // RGB32 of odd width or stored bottom-up
    BOOL i420;            // I420 or IYUV, carried as YV12 with U and V exchanged
    double fps;
};

// The encoder's frame description, IOPattern and default bit rate, and both descriptions of the stage, from
// an input type that CheckInputFormat accepts. Nothing is changed unless the whole type is usable.
HRESULT ApplyInputFormat(const AM_MEDIA_TYPE* pType, const InputFormatRules& rules, mfxVideoParam* pEnc,
                         mfxVideoParam* pVpp, InputFormatResult* pResult);

// Whether an input bitmap is stored bottom-up (a positive height), and whether its surfaces are counted for
// the colour-conversion plug-in chain: uncompressed RGB stored bottom-up or of a width w with w - 1 divisible
// by 16. A null header is neither.
BOOL IsBottomUpBitmap(const BITMAPINFOHEADER* pHeader);
BOOL IsPluginChainBitmap(const BITMAPINFOHEADER* pHeader);

// The encoder's frame size for a crop: the given sides where non-zero, rounded up (width to widthAlignment,
// height to 32).
HRESULT AlignFrameSize(mfxFrameInfo* pInfo, mfxU16 cropW, mfxU16 cropH, mfxU16 widthAlignment);

// Whether two frame descriptions have the same size and crop rectangle.
bool SameFrameSize(const mfxFrameInfo& a, const mfxFrameInfo& b);

// Whether the encoder's frame differs from pInfo in size or crop; when it does, the encoder takes all of
// pInfo. A null pInfo changes nothing.
BOOL TakeFrameSize(const mfxFrameInfo* pInfo, mfxFrameInfo* pEncoder);

// A surface's frame information for an input of the given description: its FourCC, sizes, crop and
// picture structure, 4:2:0, everything else 0.
void SetSurfaceInfo(mfxFrameInfo* pInfo, const mfxFrameInfo& description);

// Points the planes of a surface whose Info is filled into a locked input buffer laid out as the bitmap
// header says, with the picture at the origin of rcSource. Pitch and plane height come from the header.
// MFX_ERR_NOT_ENOUGH_BUFFER when the buffer or the bitmap does not hold the picture; MFX_ERR_UNSUPPORTED
// for a FourCC that no input has.
mfxStatus MapInputPlanes(BYTE* pBuffer, size_t length, const BITMAPINFOHEADER& header, const RECT& source,
                         BOOL swapUV, mfxFrameSurface1* pSurface);
