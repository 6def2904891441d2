// Conversion of one system-memory frame to NV12 of the same size: NV12, YV12, YUY2, and RGB4 by BT.601 into
// studio range. Chroma is the mean of each 2 x 2 block; at an odd edge the last row or column counts twice.
#pragma once

#include <mfxvideo.h>

namespace mfx_runtime {

// Whether frames of this FourCC can be converted.
bool CanConvertToNV12(mfxU32 fourCC);

// Reads the crop rectangle of `in` and writes that of `out`; both are mapped and their crop sizes agree.
mfxStatus ConvertToNV12(const mfxFrameSurface1& in, mfxFrameSurface1& out);

}  // namespace mfx_runtime
