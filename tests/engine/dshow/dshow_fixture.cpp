/*
 * Builds the inputs the DirectShow engine tests start from, a media type and a settings record,
 * and gathers the encoder's output. The notifier appends each bitstream to one buffer under a
 * lock, and the test reads it back as a copy.
 */
#include "tests/engine/dshow/dshow_fixture.h"

#include <dvdmedia.h>

#include <cstdlib>

#include "common/media/guids.h"

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, LONGLONG frameTime)
{
    VIDEOINFOHEADER2 vih{};
    vih.AvgTimePerFrame = frameTime;
    vih.dwPictAspectRatioX = static_cast<DWORD>(width);
    // A negative height only marks row order, so aspect and image size use its magnitude.
    vih.dwPictAspectRatioY = static_cast<DWORD>(std::abs(height));
    BITMAPINFOHEADER& bih = vih.bmiHeader;
    bih.biSize = sizeof(bih);
    bih.biWidth = width;
    bih.biHeight = height;
    bih.biPlanes = 1;
    const bool rgb = subtype == MEDIASUBTYPE_RGB32;
    bih.biCompression = rgb ? BI_RGB : subtype.Data1;
    bih.biBitCount = rgb ? 32 : subtype == KSUBTYPE_YUY2 ? 16 : 12;
    // For 64x64 NV12: 64 * 64 * 12 / 8 = 6144 bytes.
    bih.biSizeImage = static_cast<DWORD>(width * std::abs(height) * bih.biBitCount / 8);
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo2);
    type.SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
    type.SetSampleSize(bih.biSizeImage);
    return type;
}

H265EncoderSettings DefaultSettings()
{
    // Fields not set below stay zero.
    H265EncoderSettings s{};
    s.QualityFactor = 28;
    s.IFrameInterval = 12;
    s.PFrameInterval = 1;
    s.FrameRate = -1;
    s.EnableRateControl = 0;
    s.BitRate = 2500000;
    s.Reserved11 = 1;
    return s;
}

int CollectingNotifier::NotifyBitstream(mfxBitstream* bs)
{
    std::lock_guard lock(m_Lock);
    // The valid bytes begin at DataOffset, not at Data.
    m_Stream.insert(m_Stream.end(), bs->Data + bs->DataOffset, bs->Data + bs->DataOffset + bs->DataLength);
    ++m_nCount;
    return 0;
}

Bytes CollectingNotifier::Stream()
{
    std::lock_guard lock(m_Lock);
    return m_Stream;
}

int CollectingNotifier::Count()
{
    std::lock_guard lock(m_Lock);
    return m_nCount;
}
