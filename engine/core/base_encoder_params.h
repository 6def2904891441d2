// Parameter helpers shared by the encoder core's set-up files.
#pragma once

#include <mfxstructures.h>

#include <algorithm>

namespace core_setup {

// The frames between the plug-in and the SDK stage: NV12 at the input's geometry, cut to its even part (the
// plug-in converts whole 2×2 blocks), so that the stage never sees a crop larger than its frames.
inline mfxFrameInfo IntermediateFrameInfo(const mfxFrameInfo& in)
{
    mfxFrameInfo info = in;
    info.FourCC = MFX_FOURCC_NV12;
    info.CropW = static_cast<mfxU16>(in.CropW & ~1);
    info.CropH = static_cast<mfxU16>(in.CropH & ~1);
    info.Width = std::max(in.Width, info.CropW);
    info.Height = std::max(in.Height, info.CropH);
    return info;
}

// The two parameter sets of the plug-in chain: the plug-in converts at the input's geometry, the SDK stage
// after it goes from that NV12 picture to the encoder's.
inline mfxVideoParam PluginStageParams(const mfxVideoParam& vpp)
{
    mfxVideoParam par = vpp;
    par.vpp.Out = IntermediateFrameInfo(vpp.vpp.In);
    return par;
}

inline mfxVideoParam SecondStageParams(const mfxVideoParam& vpp)
{
    mfxVideoParam par = vpp;
    par.vpp.In = IntermediateFrameInfo(vpp.vpp.In);
    return par;
}

}  // namespace core_setup
