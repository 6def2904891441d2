// The picture buffer that a conversion step writes into when it is not the last step of its chain. It only
// grows, and its content is not kept across a growth. Used by one thread at a time, with its converter.
#pragma once

#include <windows.h>

#include "common/media/videoformat.h"

namespace KVCommon {

class CTempBuffer {
public:
    virtual ~CTempBuffer();

    // Lays out a picture of the format with its sides rounded up to the format's granularity, and makes
    // room for it (zero-filled when it grows). FALSE when the layout is refused or the memory is short.
    BOOL Ensure(eVIDEOFORMAT format, int width, int height);
    void Free();

    BYTE* Data() const { return m_pData; }
    int Stride() const { return m_nStride; }
    // Rows from one plane to the next in the last layout: its height rounded up to the granularity.
    int PlaneHeight() const { return m_nPlaneHeight; }

    eVIDEOFORMAT m_eFormat = VIDEOFORMAT_UNKNOWN;
    unsigned m_nCapacity = 0;
    int m_nStride = 0;
    BYTE* m_pData = nullptr;

private:
    int m_nPlaneHeight = 0;
};

}  // namespace KVCommon
