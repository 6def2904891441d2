// Small pieces that several parts of the encoding engine share: printable SDK statuses, encoder presets,
// time and frame-rate conversions, the default bit-rate curve and the pixel aspect of a display aspect.
// All are free of state (except the log level) and may be called from any thread.
#pragma once

#include <windows.h>

#include <mfxstructures.h>
#include <mfxvideo.h>

#include <cstdint>
#include <string>

#include "engine/params/piecewise_linear.h"

// The status as "MFX_ERR_NONE [0] = no error"; an unknown value is formatted into one of 16 rotating
// buffers.
const char* GetMfxStatusName(mfxStatus status);
HRESULT MfxStatusToHResult(mfxStatus status);
// The SDK's answers that count as success: none, partial acceleration (software is used) and parameters
// that the SDK corrected.
inline bool IsAcceptedStatus(mfxStatus sts)
{
    return sts == MFX_ERR_NONE || sts == MFX_WRN_PARTIAL_ACCELERATION ||
           sts == MFX_WRN_INCOMPATIBLE_VIDEO_PARAM;
}

enum EncoderPreset : uint32_t {
    PRESET_USER_DEFINED = 0,
    PRESET_NORMAL = 1,
    PRESET_BEST_QUALITY = 2,
    PRESET_HIGH_SPEED = 3,
    PRESET_LOW_LATENCY = 4,
};
mfxStatus ApplyPreset(mfxVideoParam* par, uint32_t preset);
const wchar_t* GetPresetName(uint32_t id);
int32_t FindPresetByName(const wchar_t* name);
double GetPresetBitrate(uint32_t preset, const CPiecewiseLinear& curve, double x);

// 100 ns to 90 kHz; the host's -10,000,000 (no time) becomes the SDK's -1.
int64_t ReferenceTimeToMfxTime(int64_t time);
// 90 kHz to 100 ns; the SDK's -1 (no time stamp) becomes -10,000,000.
int64_t MfxTimeToReferenceTime(int64_t time);

// The rate as N / D: whole rates over 1, NTSC rates over 1001, others over 10,000. Refuses a rate that is
// not finite and positive or whose ratio does not fit.
mfxStatus ConvertFrameRate(double fps, mfxU32* pN, mfxU32* pD);

// The default bit rate in kbit/s, saturated at 65,535.
mfxU16 CalculateDefaultBitrate(mfxU32 codecId, mfxU32 targetUsage, mfxU32 width, mfxU32 height, double fps);

mfxStatus ConvertDisplayToPixelAspect(mfxU32 dispW, mfxU32 dispH, mfxU32 width, mfxU32 height, mfxU16* pParW,
                                      mfxU16* pParH);

mfxExtBuffer* FindOpaqueAllocationBuffer(mfxExtBuffer** buffers, mfxU32 count);

double GetFrameRateValue(mfxU32 n, mfxU32 d);
mfxU16 FindUnlockedSurface(mfxFrameSurface1* surfaces, mfxU16 count);
mfxU16 WaitForUnlockedSurface(mfxFrameSurface1* surfaces, mfxU16 count);
mfxU16 FindUnlockedSurfaceStrided(mfxU16 count, mfxFrameSurface1* surfaces, mfxU16 step);

mfxStatus PrepareBitstreamBuffer(mfxBitstream* bs, mfxU32 size);
mfxStatus GrowBitstreamBuffer(mfxBitstream* bs, mfxU32 size);
void FreeBitstreamBuffer(mfxBitstream* bs);

std::wstring FourCCToText(mfxU32 fourcc);
mfxU16 ParseTargetUsage(const wchar_t* text);
const wchar_t* GetTargetUsageText(mfxU16 targetUsage);
const wchar_t* GetColorFormatText(mfxU32 fourcc);
mfxU32 GreatestCommonDivisor(mfxU32 a, mfxU32 b);
std::wstring MakeFrameFileName(const wchar_t* prefix, int n);
mfxStatus ReadMotionJpegFieldOrder(mfxBitstream* bs);
int GetHardwareAdapterIndex();
mfxVersion GetRequiredApiVersion(const mfxU8 flags[9]);
void FitDisplayAspect(mfxInfoVPP* info);

int GetLogLevel();
void SetLogLevel(int level);
bool IsLogLevelAtLeast(int level);
const char* GetLogLevelText(int level);

const wchar_t* GetPathFileName(const wchar_t* path);
BOOL WriteBufferToFile(const mfxU8* buffer, const wchar_t* path, mfxU32 size);
mfxU32 GetRgb24ImageSize(const BITMAPINFOHEADER* header);
