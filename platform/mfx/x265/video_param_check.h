// The encoder plug-in's rules for an mfxVideoParam: what Query corrects, what Init refuses, and the defaults
// that Init fills in. Pure functions of the record; any thread.
#pragma once

#include <mfxvideo.h>

namespace x265plugin {

// The smallest picture (crop rectangle) that the encoder takes, in luma samples per side: one coding tree
// unit of the smallest size.
inline constexpr mfxU16 MIN_PICTURE_SIDE = 16;
inline constexpr mfxU16 MAX_PICTURE_WIDTH = 8192;
inline constexpr mfxU16 MAX_PICTURE_HEIGHT = 4320;
// x265 keeps at most 16 B pictures between two anchors.
inline constexpr mfxU16 MAX_GOP_REF_DIST = 17;
inline constexpr mfxU16 MAX_REF_FRAMES = 16;
inline constexpr mfxU16 DEFAULT_TARGET_USAGE = MFX_TARGETUSAGE_BALANCED;
inline constexpr mfxU16 DEFAULT_GOP_REF_DIST = 3;
inline constexpr mfxU16 DEFAULT_QP = 26;

// Copies what Query answers about `in` into `out` (keeping the extension list of `out`) and corrects it:
// MFX_ERR_NONE, MFX_WRN_INCOMPATIBLE_VIDEO_PARAM when a value was changed to one that works,
// MFX_ERR_UNSUPPORTED when a value cannot be had (it is then 0), or MFX_ERR_NULL_PTR for a broken extension
// list.
mfxStatus QueryVideoParam(const mfxVideoParam& in, mfxVideoParam& out);

// Query's answer for a null `in`: 1 in every field that the encoder configures.
void FillConfigurable(mfxVideoParam& out);

// For Init and Reset: corrects `par` as Query does, then refuses what cannot be encoded and fills in the
// defaults. MFX_ERR_NONE, MFX_WRN_INCOMPATIBLE_VIDEO_PARAM, or MFX_ERR_INVALID_VIDEO_PARAM (or
// MFX_ERR_NULL_PTR).
mfxStatus CompleteVideoParam(mfxVideoParam& par);

// The extension buffer of `par` with this id, or null.
mfxExtBuffer* FindExtBuffer(const mfxVideoParam& par, mfxU32 id);

}  // namespace x265plugin
