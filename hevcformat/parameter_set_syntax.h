// The syntax tables of the H.265 parameter sets, each read from one RBSP into its record. The record is
// expected to be zero on entry. A parse answers REJECTED when a count does not fit its record or plainly
// exceeds what the unit can still hold; nothing has then been allocated for it. Called by the parameter-set
// parser on its own thread.
#pragma once

#include "hevcformat/bit_reader.h"
#include "hevcformat/parameter_sets.h"

namespace hevc {

enum class ParseResult { PARSED, REJECTED, OUT_OF_MEMORY };

ParseResult ParseVideoParameterSet(CBitReader& reader, VideoParameterSet& vps);        // 7.3.2.1
ParseResult ParseSequenceParameterSet(CBitReader& reader, SequenceParameterSet& sps);  // 7.3.2.2
ParseResult ParsePictureParameterSet(CBitReader& reader, PictureParameterSet& pps);    // 7.3.2.3

// The pieces that the parameter sets share.
void ParseProfileTierLevel(CBitReader& reader, uint32_t maxNumSubLayersMinus1,
                           ProfileTierLevel& ptl);  // 7.3.3
bool ParseHrdParameters(CBitReader& reader, bool commonInfPresentFlag, uint32_t maxNumSubLayersMinus1,
                        HrdParameters& hrd);                                                          // E.2.2
void ParseScalingListData(CBitReader& reader, ScalingListData& scalingList);                          // 7.3.4
bool ParseVuiParameters(CBitReader& reader, uint32_t sps_max_sub_layers_minus1, VuiParameters& vui);  // E.2.1
// sets[stRpsIdx] from the stream, with the sets before it already read.
bool ParseShortTermRefPicSet(CBitReader& reader, uint32_t stRpsIdx, uint32_t num_short_term_ref_pic_sets,
                             ShortTermRefPicSet* sets);  // 7.3.7, 7.4.8

// The start of a slice segment header of a unit of that type, read against the active SPS and PPS.
void ParseSliceHeaderStart(CBitReader& reader, uint8_t nal_unit_type, const SequenceParameterSet& sps,
                           const PictureParameterSet& pps, SliceHeaderStart& header);  // 7.3.6.1

}  // namespace hevc
