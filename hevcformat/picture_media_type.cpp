// The DirectShow video headers and the media type that the mini-parser family builds from its picture
// information.
#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <cstdlib>
#include <cstring>

#include "common/baseclasses/mtype.h"
#include "common/system/aspect.h"
#include "hevcformat/mini_parser.h"
#include "hevcformat/subtypes.h"

// Describes the picture as an uncompressed 24-bit RGB bitmap. GetMediaType later replaces
// biCompression and biSize for H.265, while the bit count and image size stay as set here.
void CMiniParser::FillBitmapInfoHeader(BITMAPINFOHEADER* pHeader) const
{
    memset(pHeader, 0, sizeof(*pHeader));
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = m_Info.width;
    pHeader->biHeight = m_Info.height;
    pHeader->biPlanes = 1;
    pHeader->biBitCount = 24;
    pHeader->biCompression = BI_RGB;
    // The DIB rule: rows padded to 4 bytes.
    const int64_t rowBytes = (int64_t{m_Info.width} * 24 + 31) / 32 * 4;
    // A width of 1918 needs 5754 bytes a row and is padded to 5756. The absolute value keeps the
    // size positive for a negative height, and the 64-bit product is narrowed only at the end.
    pHeader->biSizeImage = static_cast<DWORD>(rowBytes * std::llabs(m_Info.height));
}

// Besides filling the header it stores the frame duration in m_AvgTimePerFrame, which is why it is
// not const. The duration is in 100 ns units, truncated: 25 frames per second give 400000, 30 give
// 333333.
void CMiniParser::FillVideoInfoHeader(VIDEOINFOHEADER* pHeader)
{
    memset(pHeader, 0, sizeof(*pHeader));
    FillBitmapInfoHeader(&pHeader->bmiHeader);
    pHeader->dwBitRate = m_Info.bitRate;
    // Before a parse has completed there is no frame rate, and the duration is left unknown.
    pHeader->AvgTimePerFrame =
        m_Info.frameRate > 0 ? static_cast<REFERENCE_TIME>(10000000.0 / m_Info.frameRate) : 0;
    m_AvgTimePerFrame = pHeader->AvgTimePerFrame;
}

void CMiniParser::FillVideoInfoHeader2(VIDEOINFOHEADER2* pHeader)
{
    // The two header layouts place bmiHeader at different offsets, so the older one is filled in a
    // local and copied field by field. This also updates m_AvgTimePerFrame.
    VIDEOINFOHEADER common;
    FillVideoInfoHeader(&common);
    memset(pHeader, 0, sizeof(*pHeader));
    pHeader->bmiHeader = common.bmiHeader;
    pHeader->dwBitRate = common.dwBitRate;
    pHeader->AvgTimePerFrame = common.AvgTimePerFrame;
    pHeader->dwInterlaceFlags = m_Info.interlaced ? AMINTERLACE_IsInterlaced : 0;
    // The picture size serves as the aspect ratio unless a sample aspect or, failing that, a
    // display aspect is known.
    int x = m_Info.width, y = m_Info.height;
    if (m_Info.hasSampleAspect) {
        GetPictureAspectRatio(&x, &y, m_Info.width, m_Info.height, static_cast<int>(m_Info.sampleAspectX),
                              static_cast<int>(m_Info.sampleAspectY));
    } else if (m_Info.hasDisplayAspect) {
        x = static_cast<int>(m_Info.displayAspectX);
        y = static_cast<int>(m_Info.displayAspectY);
    }
    pHeader->dwPictAspectRatioX = static_cast<DWORD>(x);
    pHeader->dwPictAspectRatioY = static_cast<DWORD>(y);
}

// Builds one format block: a VIDEOINFOHEADER followed directly by the m_ParameterSets bytes. The
// type, subtype and format GUIDs are set only after the allocation has succeeded.
HRESULT CMiniParserH265::GetMediaType(CMediaType* pMediaType)
{
    if (!pMediaType)
        return E_POINTER;
    const int size = m_ParameterSets.GetSize();
    BYTE* block = pMediaType->AllocFormatBuffer(static_cast<ULONG>(sizeof(VIDEOINFOHEADER) + size));
    if (!block)
        return E_OUTOFMEMORY;
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
    FillVideoInfoHeader(vih);
    // These two assignments must follow FillVideoInfoHeader, which writes BI_RGB and the plain
    // header size. biSize also counts the appended bytes: 80 bytes of parameter sets give 40 + 80
    // = 120, and a reader finds them behind the bitmap header.
    vih->bmiHeader.biCompression = FOURCC_H265;
    vih->bmiHeader.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + size);
    if (size)
        memcpy(block + sizeof(VIDEOINFOHEADER), m_ParameterSets.GetData(), static_cast<size_t>(size));
    const GUID subtype = FourccSubtype(FOURCC_H265);
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&subtype);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    pMediaType->SetTemporalCompression(TRUE);
    return S_OK;
}
