// The parameter sets that x265 writes before every IDR picture, kept apart for GetVideoParam, and what they
// tell of the stream's level. Used under the plug-in's encoder lock.
#pragma once

#include <mfxvideo.h>

#include <cstdint>
#include <span>
#include <vector>

namespace x265plugin {

struct ParameterSets {
    // Each with its start code, as it stands in the stream.
    std::vector<uint8_t> vps, sps, pps;

    // The SDK's CodecLevel with the tier flag, from the SPS's profile_tier_level(); 0 when it cannot be read.
    mfxU16 Level() const;

    // Fills the VPS and the SPS/PPS extension buffers of `par`, where it has them.
    mfxStatus Export(const mfxVideoParam& par) const;
};

// Sorts NAL units, each starting with a start code, into the three kinds.
ParameterSets CollectParameterSets(std::span<const std::span<const uint8_t>> nals);

}  // namespace x265plugin
