/*
 * Describes the encoder's output as a media type: the format header is filled first, then the
 * type, and the codec's subtype comes last because it also supplies the header's FourCC.
 */
#include "engine/host/output_format.h"

#include "engine/params/codec_tables.h"

void FillOutputType(const mfxInfoMFX& mfx, double fps, uint32_t variant, VIDEOINFOHEADER2* pVih,
                    CMediaType* pType)
{
    const mfxFrameInfo& fi = mfx.FrameInfo;
    pVih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    pVih->bmiHeader.biWidth = fi.CropW;
    pVih->bmiHeader.biHeight = fi.CropH;
    // The rate is counted in units of the multiplier, where 0 means 1: 50000 with a multiplier of
    // 3 gives 150000000 bit/s.
    pVih->dwBitRate = mfx.TargetKbps * (mfx.BRCParamMultiplier ? mfx.BRCParamMultiplier : 1u) * 1000u;
    // Pixel aspect times picture size: 4:3 pixels at 1440x1080 give 5760:3240, which is 16:9.
    pVih->dwPictAspectRatioX = static_cast<DWORD>(fi.AspectRatioW) * fi.CropW;
    pVih->dwPictAspectRatioY = static_cast<DWORD>(fi.AspectRatioH) * fi.CropH;
    pVih->AvgTimePerFrame = fps > 0 ? static_cast<REFERENCE_TIME>(10000000.0 / fps) : 0;
    pVih->dwControlFlags = 0;
    pVih->dwInterlaceFlags = 0;
    pType->InitMediaType();
    pType->SetType(&MEDIATYPE_Video);
    pType->SetTemporalCompression(TRUE);
    pType->SetVariableSize();
    if (const GUID* subtype = GetCodecSubtype(mfx.CodecId, mfx.CodecProfile, variant)) {
        pType->SetSubtype(subtype);
        pVih->bmiHeader.biCompression =
            mfx.CodecId == MFX_CODEC_MPEG2 ? MAKEFOURCC('M', 'P', 'E', 'G') : subtype->Data1;
    }
}
