// One step of a colour-space converter's chain: a conversion through a kernel of the route table, a resize
// through the image resampler, or a letterbox that centres the picture on a black field. A step owns its
// parameter block, its resampler and its temporary buffer. Used by one thread at a time, with its converter.
#pragma once

#include <windows.h>

#include "colorconv/kernels/convert_func.h"
#include "colorconv/temp_buffer.h"
#include "common/media/videoformat.h"

class CResampler;

enum eTRANSFORMKIND : int {
    TRANSFORM_NONE = 0,
    TRANSFORM_CONVERT = 1,
    TRANSFORM_RESIZE = 2,
    TRANSFORM_LETTERBOX = 3,
};

// The picture that a step reads, which it replaces by the picture it wrote.
struct PICTURE_STATE {
    const BYTE* data;
    int width, height, pitch, planeHeight;
};

// Where the last step writes: the caller's destination.
struct PICTURE_TARGET {
    BYTE* data;
    int width, height, pitch, planeHeight;
};

class CTransform {
public:
    CTransform() = default;
    ~CTransform();
    CTransform(const CTransform&) = delete;
    CTransform& operator=(const CTransform&) = delete;

    HRESULT SetConversion(CONVERT_FUNC kernel, eVIDEOFORMAT source, eVIDEOFORMAT destination);
    HRESULT SetResize(eVIDEOFORMAT format);

    // Runs the step into its own buffer (ownBuffer) or into the target, and updates the picture.
    HRESULT Run(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target);
    // The same with the picture as separate values, updated in place.
    HRESULT Run(BOOL ownBuffer, const BYTE** source, BYTE* destination, int* width, int* height,
                int* sourcePitch, int* sourcePlaneHeight, int destinationWidth, int destinationHeight,
                int destinationPitch, int destinationPlaneHeight);

    int m_nKind = TRANSFORM_NONE;
    CONVERT_PARAMS m_Params;
    eVIDEOFORMAT m_eSrcFormat = VIDEOFORMAT_UNKNOWN;
    KVCommon::CTempBuffer m_TempBuffer;
    CONVERT_FUNC m_pfnConvert = nullptr;
    eVIDEOFORMAT m_eDstFormat = VIDEOFORMAT_UNKNOWN;
    int m_nGranularityX = 1, m_nGranularityY = 1;
    CResampler* m_pResampler = nullptr;
    int m_nResizeWidth = 0, m_nResizeHeight = 0;
    int m_nLetterboxWidth = 0, m_nLetterboxHeight = 0;

private:
    HRESULT RunConversion(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target);
    HRESULT RunResize(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target);
    HRESULT RunLetterbox(BOOL ownBuffer, PICTURE_STATE& picture, const PICTURE_TARGET& target);
};

// A side rounded down to the granularity, and the granularity itself when that leaves 0.
int RoundToGranularity(int side, int granularity);

// Paints the field black around an inner picture of inner width x inner height placed at its centre, and
// copies the inner picture from `source` into it. E_NOTIMPL for the formats that cannot be letterboxed.
// With a null source only the border is painted, and the inner rectangle's address is returned in *inner.
HRESULT Letterbox(eVIDEOFORMAT format, const PICTURE_STATE* source, const PICTURE_TARGET& field,
                  int innerWidth, int innerHeight, BYTE** inner);
