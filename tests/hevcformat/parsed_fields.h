// The parser's records under the names and indices that ffmpeg's trace_headers prints, so that the two can
// be compared field by field. Elements that the parser keeps packed are unpacked here.
#pragma once

#include "hevcformat/parameter_sets.h"
#include "tests/hevcformat/x265_streams.h"

TracedFields ParsedFields(const hevc::VideoParameterSet& vps);
TracedFields ParsedFields(const hevc::SequenceParameterSet& sps);
TracedFields ParsedFields(const hevc::PictureParameterSet& pps);
