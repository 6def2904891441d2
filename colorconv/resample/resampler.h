// CResampler: the object that a resize step of the colour-space converter owns. It takes the geometry of the
// step through its setters, knows how the planar and packed YUV formats lie in memory, and keeps one
// resampling context for the whole picture (or its luma plane) and one for both chroma planes, rebuilt only
// after a setting has changed. One thread at a time: every run overwrites the contexts' rows and the chroma
// buffers.
#pragma once

#include "colorconv/resample/resample_context.h"
#include "common/buffer/buffer.h"

#include <windows.h>

class CResampler {
public:
    CResampler();
    ~CResampler();
    CResampler(const CResampler&) = delete;
    CResampler& operator=(const CResampler&) = delete;

    void SetSourceWidth(int value) { Set(m_nSrcWidth, value); }
    void SetSourceHeight(int value) { Set(m_nSrcHeight, value); }
    void SetSourcePitch(int value) { Set(m_nSrcPitch, value); }
    void SetSourcePlaneHeight(int value) { Set(m_nSrcPlaneHeight, value); }
    void SetDestinationWidth(int value) { Set(m_nDstWidth, value); }
    void SetDestinationHeight(int value) { Set(m_nDstHeight, value); }
    void SetDestinationPitch(int value) { Set(m_nDstPitch, value); }
    void SetDestinationPlaneHeight(int value) { Set(m_nDstPlaneHeight, value); }
    void SetBitsPerPixel(int value) { Set(m_nBitsPerPixel, value); }
    void SetMode(int value) { Set(m_nMode, value); }
    void SetFormat(eVIDEOFORMAT value)
    {
        if (m_eFormat != value) {
            m_eFormat = value;
            m_bRebuild = TRUE;
        }
    }

    // S_OK, E_INVALIDARG (mode, odd YUY2 or UYVY width, YVU9), E_OUTOFMEMORY, E_POINTER or E_FAIL. After a
    // failure both contexts are released and the next call builds them again.
    HRESULT Resample(const BYTE* pSrc, BYTE* pDst);
    void ReleaseContexts();
    // The absolute destination pitch times the destination plane height.
    int GetDestinationSize() const;

private:
    void Set(int& field, int value)
    {
        if (field != value) {
            field = value;
            m_bRebuild = TRUE;
        }
    }
    HRESULT Build();
    HRESULT ScaleChroma(const BYTE* pSrc, BYTE* pDst);

    RESAMPLE_CONTEXT* m_pContext = nullptr;
    RESAMPLE_CONTEXT* m_pChromaContext = nullptr;
    int m_nDstWidth = -1;
    int m_nDstHeight = -1;
    int m_nBitsPerPixel = -1;
    int m_nSrcWidth = -1;
    int m_nSrcHeight = -1;
    int m_nSrcPitch = -1;
    int m_nSrcPlaneHeight = -1;
    int m_nDstPitch = -1;
    int m_nDstPlaneHeight = -1;
    int m_nMode = RESAMPLE_STEPPING;
    BOOL m_bRebuild = TRUE;
    eVIDEOFORMAT m_eFormat = VIDEOFORMAT_UNKNOWN;
    CBuffer m_SplitChroma;
    CBuffer m_ScaledChroma;
};
