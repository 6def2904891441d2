// Media types as one line of text.
#include <windows.h>

#include <dshow.h>

#include <dvdmedia.h>
#include <mmreg.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/media/guids.h"
#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/ring.h"
#include "common/trace/trace.h"

namespace {

// Not every SDK's headers name these two.
constexpr GUID kDtvccData = {0xfb77e152, 0x53b2, 0x499c, {0xb4, 0x6b, 0x50, 0x9f, 0xc3, 0x3e, 0xdf, 0xd7}};
constexpr GUID kMstvCaption = {0xb88b8a89, 0xb049, 0x4c80, {0xad, 0xcf, 0x58, 0x98, 0x98, 0x5e, 0x22, 0xc1}};
constexpr GUID kAbsoluteTime = {0x7b785575, 0x8c82, 0x11cf, {0xbc, 0x0c, 0x00, 0xaa, 0x00, 0xac, 0x74, 0xf6}};

struct GuidName {
    const GUID* guid;
    const char* name;
};

const char* FindGuidName(const GUID& guid, const GuidName* names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (*names[i].guid == guid) {
            return names[i].name;
        }
    }
    return nullptr;
}

}  // namespace

const char* GetGuidText(const GUID& guid)
{
    thread_local TextRing<char, 4, 39> ring;
    if (guid == GUID_NULL) {
        return "GUID_NULL";
    }
    if (guid == MEDIASUBTYPE_UDPStream) {
        return "MEDIASUBTYPE_UDPStream";
    }
    return RingPrintf(ring, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                      static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                      guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                      guid.Data4[7]);
}

const char* GetCompressionText(DWORD compression)
{
    thread_local TextRing<char, 4, 20> ring;
    static const char* const kCodes[] = {"RGB ", "RLE8", "RLE4", "BITF"};
    if (compression <= 3) {
        return kCodes[compression];
    }
    char code[5] = {static_cast<char>(compression & 0xFF), static_cast<char>((compression >> 8) & 0xFF),
                    static_cast<char>((compression >> 16) & 0xFF), static_cast<char>(compression >> 24), 0};
    for (int i = 0; i < 4; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(code[i]))) {
            return RingPrintf(ring, "Comp=0x%08X", static_cast<unsigned>(compression));
        }
    }
    return RingPrintf(ring, "%s", code);
}

const char* GetMajorTypeName(const GUID& majorType)
{
    static const GuidName kNames[] = {
        {&MEDIATYPE_Video, "MEDIATYPE_Video"},
        {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
        {&MEDIATYPE_Text, "MEDIATYPE_Text"},
        {&MEDIATYPE_Midi, "MEDIATYPE_Midi"},
        {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
        {&MEDIATYPE_Interleaved, "MEDIATYPE_Interleaved"},
        {&MEDIATYPE_File, "MEDIATYPE_File"},
        {&MEDIATYPE_ScriptCommand, "MEDIATYPE_ScriptCommand"},
        {&MEDIATYPE_AUXLine21Data, "MEDIATYPE_AUXLine21Data"},
        {&kDtvccData, "MEDIATYPE_DTVCCData"},
        {&kMstvCaption, "MEDIATYPE_MSTVCaption"},
        {&MEDIATYPE_VBI, "MEDIATYPE_VBI"},
        {&MEDIATYPE_Timecode, "MEDIATYPE_Timecode"},
        {&MEDIATYPE_KMRT, "MEDIATYPE_KMRT"},
        {&MEDIATYPE_URL_STREAM, "MEDIATYPE_URL_STREAM"},
    };
    const char* name = FindGuidName(majorType, kNames, sizeof(kNames) / sizeof(kNames[0]));
    return name ? name : GetGuidText(majorType);
}

const char* GetSubtypeName(const GUID& subtype)
{
    static const char* const kCodes[] = {"RGB", "RLE8", "RLE4", "BITFIELDS", "JPEG", "PNG"};
    GUID tail = FourccSubtype(subtype.Data1);
    if (subtype.Data1 <= 5 && tail == subtype) {
        return kCodes[subtype.Data1];
    }
    return GetGuidText(subtype);
}

const char* GetFormatTypeName(const GUID& formatType)
{
    static const GuidName kNames[] = {
        {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
        {&FORMAT_VideoInfo2, "FORMAT_VideoInfo2"},
        {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
        {&FORMAT_MPEG2Video, "FORMAT_MPEG2Video"},
        {&FORMAT_MPEG2Audio, "FORMAT_MPEG2Audio"},
        {&FORMAT_DVD_LPCMAudio, "FORMAT_DVD_LPCMAudio"},
        {&FORMAT_DolbyAC3, "FORMAT_DolbyAC3"},
        {&FORMAT_DvInfo, "FORMAT_DvInfo"},
        {&FORMAT_None, "FORMAT_None"},
        {&FORMAT_MPEGVideo, "FORMAT_MPEGVideo"},
        {&FORMAT_KGRYVideoInfo, "FORMAT_KGRYVideoInfo"},
        {&FORMAT_MPEGStreams, "FORMAT_MPEGStreams"},
    };
    const char* name = FindGuidName(formatType, kNames, sizeof(kNames) / sizeof(kNames[0]));
    return name ? name : GetGuidText(formatType);
}

const char* GetTimeFormatName(const GUID* pFormat)
{
    if (!pFormat) {
        return "(NULL)";
    }
    static const GuidName kNames[] = {
        {&TIME_FORMAT_MEDIA_TIME, "Time"}, {&TIME_FORMAT_FRAME, "Frame"}, {&TIME_FORMAT_BYTE, "Byte"},
        {&TIME_FORMAT_SAMPLE, "Sample"},   {&TIME_FORMAT_FIELD, "Field"}, {&TIME_FORMAT_NONE, "None"},
        {&kAbsoluteTime, "Absolute time"},
    };
    const char* name = FindGuidName(*pFormat, kNames, sizeof(kNames) / sizeof(kNames[0]));
    return name ? name : GetGuidText(*pFormat);
}

const char* GetTimeFormatLongName(const GUID* pFormat)
{
    if (!pFormat) {
        return "(NULL)";
    }
    static const GuidName kNames[] = {
        {&TIME_FORMAT_BYTE, "TIME_FORMAT_BYTE"},
        {&TIME_FORMAT_FRAME, "TIME_FORMAT_FRAME"},
        {&TIME_FORMAT_MEDIA_TIME, "TIME_FORMAT_MEDIA_TIME"},
    };
    const char* name = FindGuidName(*pFormat, kNames, sizeof(kNames) / sizeof(kNames[0]));
    return name ? name : GetGuidText(*pFormat);
}

const char* GetMediaTypeText(const AM_MEDIA_TYPE* pType)
{
    thread_local TextRing<char, 4, 200> ring;
    if (!pType) {
        return "NULL";
    }
    if (pType->majortype == GUID_NULL && pType->subtype == GUID_NULL && pType->formattype == GUID_NULL) {
        return "(NULL)";
    }
    const GUID& format = pType->formattype;
    const BYTE* block = pType->pbFormat;
    ULONG size = block ? pType->cbFormat : 0;
    char* out = ring.Next();
    int n = 0;
    auto add = [&](const char* fmt, auto... values) {
        if (n < 200) {
            int written = std::snprintf(out + n, 200 - n, fmt, values...);
            n = written < 0 ? n : n + written;
        }
    };
    if (format == FORMAT_VideoInfo && size >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(block);
        const BITMAPINFOHEADER& h = info->bmiHeader;
        add("Vid %s %d x %d x %d %lld (%d bytes)", GetCompressionText(h.biCompression),
            static_cast<int>(h.biWidth), static_cast<int>(h.biHeight), h.biBitCount,
            static_cast<long long>(info->AvgTimePerFrame), static_cast<int>(h.biSizeImage));
        const RECT& t = info->rcTarget;
        if (!IsFullFrameOrEmpty(t, h.biWidth, h.biHeight)) {
            add(" rcTarget=(%d,%d,%d,%d)", static_cast<int>(t.left), static_cast<int>(t.top),
                static_cast<int>(t.right), static_cast<int>(t.bottom));
        }
        // The grey format keeps two bit positions behind the bitmap header, when the block holds them.
        if (h.biCompression == FOURCC_KGRY && size >= sizeof(VIDEOINFOHEADER) + 8) {
            DWORD bitsAt[2];
            std::memcpy(bitsAt, block + sizeof(VIDEOINFOHEADER), sizeof(bitsAt));
            add(" lowBit=%d, highBit=%d", static_cast<int>(bitsAt[0]), static_cast<int>(bitsAt[1]));
        }
        return out;
    }
    bool mpeg2 = format == FORMAT_MPEG2Video;
    if ((format == FORMAT_VideoInfo2 && size >= sizeof(VIDEOINFOHEADER2)) || (mpeg2 && size >= 136)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(block);
        const BITMAPINFOHEADER& h = info->bmiHeader;
        add("%s %s %d x %d x %d %lld (%d:%d)", mpeg2 ? "MPEG2Vid" : "Vid",
            GetCompressionText(h.biCompression), static_cast<int>(h.biWidth), static_cast<int>(h.biHeight),
            h.biBitCount, static_cast<long long>(info->AvgTimePerFrame),
            static_cast<int>(info->dwPictAspectRatioX), static_cast<int>(info->dwPictAspectRatioY));
        const RECT& t = info->rcTarget;
        if (!IsFullFrameOrEmpty(t, h.biWidth, h.biHeight)) {
            if (mpeg2) {
                TracePrintf(" rcTarget=(%d,%d %d,%d)", static_cast<int>(t.left), static_cast<int>(t.right),
                            static_cast<int>(t.top), static_cast<int>(t.bottom));
            } else {
                add(" rcTarget=(%d,%d %d,%d)", static_cast<int>(t.left), static_cast<int>(t.right),
                    static_cast<int>(t.top), static_cast<int>(t.bottom));
            }
        }
        return out;
    }
    if (format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2 || mpeg2) {
        add("Vid cbFormat = %d pbFormat=0x%p", static_cast<int>(pType->cbFormat),
            static_cast<const void*>(block));
        return out;
    }
    if (format == FORMAT_WaveFormatEx && size >= 16) {
        WAVEFORMATEX wave{};
        std::memcpy(&wave, block, size >= sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : 16);
        char extra[20] = "";
        if (size >= 18) {
            std::snprintf(extra, sizeof(extra), ", cbSize=%u", wave.cbSize);
        }
        add("Aud tag=%u, chan=%u, %uHz, %u bits, %lu bytes/s%s", wave.wFormatTag, wave.nChannels,
            static_cast<unsigned>(wave.nSamplesPerSec), wave.wBitsPerSample,
            static_cast<unsigned long>(wave.nAvgBytesPerSec), extra);
        return out;
    }
    add("Type=%s, Subtype=%s, Format=%s", GetMajorTypeName(pType->majortype), GetSubtypeName(pType->subtype),
        GetFormatTypeName(format));
    return out;
}

void TraceMediaType(const char* label, const AM_MEDIA_TYPE* pType)
{
    TracePrintf("\n%s: %s", label ? label : "", GetMediaTypeText(pType));
}
