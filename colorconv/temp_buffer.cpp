/*
 * Keeps one heap block for a conversion step and lays successive pictures out in it, replacing the
 * block only when a layout needs more bytes than it holds.
 */
#include "colorconv/temp_buffer.h"

#include <cstdlib>

namespace KVCommon {

CTempBuffer::~CTempBuffer()
{
    Free();
}

BOOL CTempBuffer::Ensure(eVIDEOFORMAT format, int width, int height)
{
    m_eFormat = format;
    int alignedWidth = 0, alignedHeight = 0, stride = 0, size = 0;
    if (width <= 0 || height <= 0 ||
        FAILED(GetVideoFormatLayout(format, width, height, TRUE, &alignedWidth, &alignedHeight, &stride,
                                    &size, nullptr, nullptr))) {
        return FALSE;
    }
    m_nStride = stride;
    m_nPlaneHeight = alignedHeight;
    // A block that is already large enough is reused with its old content, so only new blocks
    // start zeroed.
    if (m_nCapacity < static_cast<unsigned>(size)) {
        // Freeing first resets the capacity to 0, so a failed allocation leaves an empty buffer
        // that the next call can fill.
        Free();
        m_pData = static_cast<BYTE*>(calloc(static_cast<size_t>(size), 1));
        if (!m_pData) {
            return FALSE;
        }
        m_nCapacity = static_cast<unsigned>(size);
    }
    return TRUE;
}

void CTempBuffer::Free()
{
    free(m_pData);
    m_pData = nullptr;
    m_nCapacity = 0;
}

}  // namespace KVCommon
