#include <iterator>

#include "engine/params/code_text.h"
#include "engine/params/media_utils.h"
#include "platform/mfx/status.h"

namespace {

// Ordered by the code read as an unsigned number, so that the generic lookup can bisect it.
constexpr CODE_NAME kStatusNames[] = {
    {0, "MFX_ERR_NONE [0] = no error"},
    {1, "MFX_WRN_IN_EXECUTION [1] = the previous asynchrous operation is in execution"},
    {2, "MFX_WRN_DEVICE_BUSY [2] = the HW acceleration device is busy"},
    {3, "MFX_WRN_VIDEO_PARAM_CHANGED [3] = the video parameters are changed during decoding"},
    {4, "MFX_WRN_PARTIAL_ACCELERATION [4] = SW is used"},
    {5, "MFX_WRN_INCOMPATIBLE_VIDEO_PARAM [5] = incompatible video parameters"},
    {6, "MFX_WRN_VALUE_NOT_CHANGED [6] = the value is saturated based on its valid range"},
    {7, "MFX_WRN_OUT_OF_RANGE [7] = the value is out of valid range"},
    {8, "MFX_TASK_WORKING [8] = there is some more work to do"},
    {9, "MFX_TASK_BUSY [9] = task is waiting for resources"},
    {10, "MFX_WRN_FILTER_SKIPPED [10] =  one of requested filters has been skipped"},
    {11, "MFX_WRN_INCOMPATIBLE_AUDIO_PARAM [11] =  incompatible audio parameters"},
    {static_cast<uint32_t>(-21), "MFX_ERR_STOPPED [-21] = operation stopped"},
    {static_cast<uint32_t>(-20), "MFX_ERR_INVALID_AUDIO_PARAM [-20] = invalid audio parameters"},
    {static_cast<uint32_t>(-19), "MFX_ERR_INCOMPATIBLE_AUDIO_PARAM [-19] = incompatible audio parameters"},
    {static_cast<uint32_t>(-18), "MFX_ERR_MORE_BITSTREAM [-18] = expect more bitstream buffers at output"},
    {static_cast<uint32_t>(-17), "MFX_ERR_DEVICE_FAILED [-17] = device operation failure"},
    {static_cast<uint32_t>(-16), "MFX_ERR_UNDEFINED_BEHAVIOR [-16] = undefined behavior"},
    {static_cast<uint32_t>(-15), "MFX_ERR_INVALID_VIDEO_PARAM [-15] = invalid video parameters"},
    {static_cast<uint32_t>(-14), "MFX_ERR_INCOMPATIBLE_VIDEO_PARAM [-14] = incompatible video parameters"},
    {static_cast<uint32_t>(-13), "MFX_ERR_DEVICE_LOST [-13] = lose the HW acceleration device"},
    {static_cast<uint32_t>(-12), "MFX_ERR_ABORTED [-12] = operation aborted"},
    {static_cast<uint32_t>(-11), "MFX_ERR_MORE_SURFACE [-11] = expect more surface at output"},
    {static_cast<uint32_t>(-10), "MFX_ERR_MORE_DATA [-10] = expect more data at input"},
    {static_cast<uint32_t>(-9), "MFX_ERR_NOT_FOUND [-9] = the specified object is not found"},
    {static_cast<uint32_t>(-8),
     "MFX_ERR_NOT_INITIALIZED [-8] = member function called before initialization"},
    {static_cast<uint32_t>(-7), "MFX_ERR_LOCK_MEMORY [-7] = failed to lock the memory block"},
    {static_cast<uint32_t>(-6), "MFX_ERR_INVALID_HANDLE [-6] = invalid handle"},
    {static_cast<uint32_t>(-5), "MFX_ERR_NOT_ENOUGH_BUFFER [-5] = insufficient buffer at input/output"},
    {static_cast<uint32_t>(-4), "MFX_ERR_MEMORY_ALLOC [-4] = failed to allocate memory"},
    {static_cast<uint32_t>(-3), "MFX_ERR_UNSUPPORTED [-3] = undeveloped feature"},
    {static_cast<uint32_t>(-2), "MFX_ERR_NULL_PTR [-2] = null pointer"},
    {static_cast<uint32_t>(-1), "MFX_ERR_UNKNOWN [-1] = unknown error."},
};
static_assert(std::size(kStatusNames) == 33);

CodeTexts g_StatusTexts("Unknown mfxStatus(%d=0x%08X)");

}  // namespace

const char* GetMfxStatusName(mfxStatus status)
{
    return g_StatusTexts.Text(status, kStatusNames);
}

HRESULT MfxStatusToHResult(mfxStatus status)
{
    switch (status) {
    case MFX_ERR_NONE: return S_OK;
    case MFX_ERR_INCOMPATIBLE_VIDEO_PARAM:
    case MFX_ERR_INVALID_VIDEO_PARAM: return E_INVALIDARG;
    case MFX_ERR_MEMORY_ALLOC: return E_OUTOFMEMORY;
    case MFX_ERR_UNSUPPORTED: return E_NOTIMPL;
    case MFX_ERR_NULL_PTR: return E_POINTER;
    default: return E_FAIL;
    }
}
