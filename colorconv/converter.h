// CColorSpaceConverter turns pictures of one video format into another, optionally resized and letterboxed,
// through a chain of at most four steps built once for the pair of formats. A converter has no lock: one
// thread at a time runs it; different converters may run side by side.
#pragma once

#include <windows.h>

#include "colorconv/routes.h"
#include "colorconv/transform.h"
#include "common/media/videoformat.h"

inline constexpr int MAX_OPERATION_COUNT = 4;
inline constexpr HRESULT KVMM_E_TOO_MANY_CONVERSIONS = static_cast<HRESULT>(0x80050061);

class CColorSpaceConverter {
public:
    // S_OK with a new converter; S_FALSE when no route exists (nothing created); or the failure of the build.
    static HRESULT Create(eVIDEOFORMAT source, eVIDEOFORMAT destination, BOOL resize,
                          CColorSpaceConverter** out);

    CColorSpaceConverter() = default;
    virtual ~CColorSpaceConverter();
    CColorSpaceConverter(const CColorSpaceConverter&) = delete;
    CColorSpaceConverter& operator=(const CColorSpaceConverter&) = delete;

    // Pitches are signed: a negative source pitch gives a bottom-up picture by its first displayed row. The
    // destination size serves only resize and letterbox steps.
    HRESULT Convert(const BYTE* source, BYTE* destination, int width, int height, int sourcePitch,
                    int sourcePlaneHeight, int destinationWidth, int destinationHeight, int destinationPitch,
                    int destinationPlaneHeight);

    HRESULT AddTransform(CTransform** out);
    HRESULT AddLetterbox(int width, int height);
    HRESULT MoveTransform(int from, int to);
    CTransform* GetConversionStep();
    CTransform* GetResizeStep(int* index);
    HRESULT SetPalette(const RGBQUAD* entries, int count);
    HRESULT SetPaletteTables(const BYTE* first, int firstSize, const BYTE* second, int secondSize);

    CTransform* steps[MAX_OPERATION_COUNT] = {};
    int m_nTransformCount = 0;

private:
    HRESULT BuildChain(int firstRow, int secondRow, int resizeSide);
    HRESULT AddConversion(int row);
    HRESULT AddResize(eVIDEOFORMAT format);
    void RemoveIdentityStep();
    CTransform* FindStep(int kind, int* index);
};

// The size of a grey window table that SetPaletteTables copies.
inline constexpr int GREY_WINDOW_TABLE_SIZE = sizeof(GREY_WINDOW_TABLE);
