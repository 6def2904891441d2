// Media utilities of the engine's set that nothing in the system calls.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "engine/params/media_utils.h"
#include "engine/params/surface_lock.h"

namespace {
std::atomic<int> g_nLogLevel{3};
}

mfxU16 FindUnlockedSurface(mfxFrameSurface1* surfaces, mfxU16 count)
{
    return FindUnlockedSurfaceStrided(count, surfaces, 1);
}

mfxU16 FindUnlockedSurfaceStrided(mfxU16 count, mfxFrameSurface1* surfaces, mfxU16 step)
{
    if (!surfaces || step == 0) {
        return 0xFFFF;
    }
    for (mfxU32 i = 0; i < count; i += step) {
        if (SurfaceLockCount(surfaces[i]) == 0) {
            return static_cast<mfxU16>(i);
        }
    }
    return 0xFFFF;
}

mfxU16 WaitForUnlockedSurface(mfxFrameSurface1* surfaces, mfxU16 count)
{
    for (int waited = 0; waited < 250000; waited += 10) {
        const mfxU16 index = FindUnlockedSurface(surfaces, count);
        if (index != 0xFFFF || !surfaces) {
            return index;
        }
        Sleep(10);
    }
    return 0xFFFF;
}

mfxStatus PrepareBitstreamBuffer(mfxBitstream* bs, mfxU32 size)
{
    if (!bs) {
        return MFX_ERR_NULL_PTR;
    }
    if (size == 0) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    delete[] bs->Data;
    bs->Data = new (std::nothrow) mfxU8[size];
    if (!bs->Data) {
        bs->MaxLength = 0;
        return MFX_ERR_MEMORY_ALLOC;
    }
    bs->MaxLength = size;
    return MFX_ERR_NONE;
}

mfxStatus GrowBitstreamBuffer(mfxBitstream* bs, mfxU32 size)
{
    if (!bs) {
        return MFX_ERR_NULL_PTR;
    }
    if (size <= bs->MaxLength) {
        return MFX_ERR_UNSUPPORTED;
    }
    mfxU8* data = new (std::nothrow) mfxU8[size];
    if (!data) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (bs->Data && bs->DataLength) {
        std::memcpy(data, bs->Data + bs->DataOffset, bs->DataLength);
    }
    delete[] bs->Data;
    bs->Data = data;
    bs->DataOffset = 0;
    bs->MaxLength = size;
    return MFX_ERR_NONE;
}

void FreeBitstreamBuffer(mfxBitstream* bs)
{
    if (bs) {
        delete[] bs->Data;
        bs->Data = nullptr;
    }
}

std::wstring FourCCToText(mfxU32 fourcc)
{
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        text += static_cast<wchar_t>((fourcc >> (8 * i)) & 0xFF);
    }
    return text;
}

mfxU16 ParseTargetUsage(const wchar_t* text)
{
    if (text && std::wcscmp(text, L"quality") == 0) {
        return MFX_TARGETUSAGE_BEST_QUALITY;
    }
    if (text && std::wcscmp(text, L"speed") == 0) {
        return MFX_TARGETUSAGE_BEST_SPEED;
    }
    return MFX_TARGETUSAGE_BALANCED;
}

const wchar_t* GetTargetUsageText(mfxU16 targetUsage)
{
    switch (targetUsage) {
    case 0: return L"unknown";
    case MFX_TARGETUSAGE_BEST_QUALITY: return L"quality";
    case MFX_TARGETUSAGE_BALANCED: return L"balanced";
    case MFX_TARGETUSAGE_BEST_SPEED: return L"speed";
    default: return L"unsupported";
    }
}

const wchar_t* GetColorFormatText(mfxU32 fourcc)
{
    switch (fourcc) {
    case MFX_FOURCC_NV12: return L"NV12";
    case MFX_FOURCC_YV12: return L"YUV420";
    default: return L"unsupported";
    }
}

std::wstring MakeFrameFileName(const wchar_t* prefix, int n)
{
    if (!prefix) {
        return {};
    }
    wchar_t number[8];
    std::swprintf(number, std::size(number), L"%d", std::abs(n) % 1000);
    return std::wstring(prefix) + L"_" + number + L".yuv";
}

mfxStatus ReadMotionJpegFieldOrder(mfxBitstream* bs)
{
    if (!bs || !bs->Data) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxU8* p = bs->Data + bs->DataOffset;
    const mfxU32 n = bs->DataLength;
    // FF D8 (start of image), FF E0 (APP0), a 2-byte length, "AVI1", then the field order.
    for (mfxU32 i = 0; i + 1 < n; ++i) {
        if (p[i] != 0xFF || p[i + 1] != 0xD8) {
            continue;
        }
        if (i + 11 > n) {
            return MFX_ERR_MORE_DATA;
        }
        if (p[i + 2] == 0xFF && p[i + 3] == 0xE0 && std::memcmp(p + i + 6, "AVI1", 4) == 0) {
            switch (p[i + 10]) {
            case 0: bs->PicStruct = MFX_PICSTRUCT_PROGRESSIVE; return MFX_ERR_NONE;
            case 1: bs->PicStruct = MFX_PICSTRUCT_FIELD_TFF; return MFX_ERR_NONE;
            case 2: bs->PicStruct = MFX_PICSTRUCT_FIELD_BFF; return MFX_ERR_NONE;
            default: break;
            }
        }
        break;
    }
    bs->PicStruct = 0;
    return MFX_ERR_NONE;
}

mfxVersion GetRequiredApiVersion(const mfxU8 flags[9])
{
    mfxVersion version{};
    version.Major = 1;
    version.Minor = (flags[0] || flags[2] || flags[3] || flags[5]) ? 3 : 1;
    if (flags[6]) {
        version.Minor = 4;
    }
    if (flags[1] || flags[4]) {
        version.Minor = 6;
    }
    if (flags[7]) {
        version.Minor = 7;
    }
    if (flags[8]) {
        version.Minor = 8;
    }
    return version;
}

void FitDisplayAspect(mfxInfoVPP* info)
{
    mfxFrameInfo& in = info->In;
    mfxFrameInfo& out = info->Out;
    if (!in.AspectRatioW || !in.AspectRatioH || !in.CropW || !in.CropH || !out.AspectRatioW ||
        !out.AspectRatioH || !out.CropW || !out.CropH) {
        return;
    }
    const double r = static_cast<double>(in.CropW) * in.AspectRatioW / in.AspectRatioH / in.CropH;
    const double outAspect = static_cast<double>(out.AspectRatioW) / out.AspectRatioH;
    const int height = static_cast<int>(out.CropW * outAspect / r + 1) & ~1;
    if (height < out.CropH) {
        const int top = ((out.CropH - height) / 2 + 1) & ~1;
        out.CropY = static_cast<mfxU16>(top);
        out.CropH = static_cast<mfxU16>(out.CropH - 2 * top);
    } else if (height > out.CropH) {
        const int width = static_cast<int>(out.CropH * r / outAspect + 1) & ~1;
        const int left = ((out.CropW - width) / 2 + 1) & ~1;
        out.CropX = static_cast<mfxU16>(left);
        out.CropW = static_cast<mfxU16>(out.CropW - 2 * left);
    }
}

int GetLogLevel()
{
    return g_nLogLevel.load();
}

void SetLogLevel(int level)
{
    g_nLogLevel.store(level);
}

bool IsLogLevelAtLeast(int level)
{
    return g_nLogLevel.load() >= level;
}

const char* GetLogLevelText(int level)
{
    static constexpr const char* kTexts[] = {"CRITICAL", "ERROR", "WARNING", "INFO", "DEBUG"};
    return level >= 0 && level < 5 ? kTexts[level] : "";
}

const wchar_t* GetPathFileName(const wchar_t* path)
{
    if (!path) {
        return nullptr;
    }
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        if (*p == L'\\' || *p == L'/') {
            name = p + 1;
        }
    }
    return name;
}

BOOL WriteBufferToFile(const mfxU8* buffer, const wchar_t* path, mfxU32 size)
{
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return FALSE;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, buffer, size, &written, nullptr) && written == size;
    CloseHandle(file);
    return ok;
}

mfxU32 GetRgb24ImageSize(const BITMAPINFOHEADER* header)
{
    return static_cast<mfxU32>(std::abs(header->biWidth)) * static_cast<mfxU32>(std::abs(header->biHeight)) *
           3;
}
