// How a completed mfxVideoParam (see video_param_check.h) becomes x265's parameters, and the sizes that
// follow from it. Pure functions; any thread.
#pragma once

#include <mfxvideo.h>

#include <cstdint>

#include <x265.h>

namespace x265plugin {

// x265's preset for a target usage of 1 (best quality) to 7 (best speed).
const char* PresetName(mfxU16 targetUsage);

// Fills `p` (from x265_param_alloc) for `par`. False when x265 refuses a value.
bool MakeX265Param(const mfxVideoParam& par, x265_param& p);

// Sets the rate control of `p` from `par`; the part of MakeX265Param that a running encoder can change.
void SetRateControl(const mfxVideoParam& par, x265_param& p);

// Whether a running encoder whose level is pinned (levelIdc, bHighTier) can take the rate of `par` without
// another level or tier, which x265 would refuse.
bool RateFitsLevel(const mfxVideoParam& par, const x265_param& p);

// An upper bound of the size of one access unit, in bytes, parameter sets included.
uint64_t MaxAccessUnitSize(const mfxFrameInfo& fi);

}  // namespace x265plugin
