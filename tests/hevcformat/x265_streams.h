// Tiny H.265 streams made by ffmpeg's libx265, and what ffmpeg itself reads from them: the syntax elements
// that its trace_headers filter prints, and the hvcC box that it writes into an MP4.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "tests/support/host.h"

// Syntax element name (with its indices, as "cbr_flag[0]") to value; for a name printed twice, the last.
using TracedFields = std::map<std::string, long long>;

struct X265Stream {
    Bytes annexB;
    TracedFields vps, sps, pps;  // the first unit of each kind
    Bytes hvcC;                  // the record in the MP4's hvcC box, without the box header
    std::string messages;        // what went wrong, if anything did
};

// Encodes `frames` pictures of ffmpeg's test source at that size ("64x48") and pixel format, with further
// x265 parameters ("bframes=0:sar=13").
X265Stream EncodeWithX265(const std::string& size, const std::string& pixelFormat, const std::string& params,
                          int frames, const std::string& extraFile = {},
                          const std::string& extraContent = {});

// The NAL units of Annex B data, each from its NAL header on.
std::vector<std::span<const uint8_t>> SplitNalUnits(std::span<const uint8_t> stream);
// The access units of an Annex B stream (7.4.2.4.4), each with its start codes.
std::vector<Bytes> SplitAccessUnits(std::span<const uint8_t> stream);
