// video_parameter_set_rbsp (7.3.2.1).
#include <new>

#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

// Expects vps zeroed, as fields that are not coded are mostly left alone. REJECTED means the
// content broke a limit, OUT_OF_MEMORY that the HRD array could not be allocated; either way vps
// is only partly filled.
ParseResult ParseVideoParameterSet(CBitReader& reader, VideoParameterSet& vps)
{
    vps.vps_video_parameter_set_id = static_cast<uint8_t>(reader.ReadBits(4));
    reader.ReadBits(2);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
    vps.vps_max_layers_minus1 = static_cast<uint8_t>(reader.ReadBits(6));
    vps.vps_max_sub_layers_minus1 = static_cast<uint8_t>(reader.ReadBits(3));
    vps.vps_temporal_id_nesting_flag = static_cast<uint8_t>(reader.ReadBit());
    reader.ReadBits(16);  // vps_reserved_0xffff_16bits
    // The length of this structure depends on the number of sub-layers, so a wrong count here
    // would misplace everything after it.
    ParseProfileTierLevel(reader, vps.vps_max_sub_layers_minus1, vps.profile_tier_level);
    vps.vps_sub_layer_ordering_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // When the flag is 0 the loop makes a single pass, for the highest sub-layer.
    for (uint32_t i = vps.vps_sub_layer_ordering_info_present_flag ? 0 : vps.vps_max_sub_layers_minus1;
         i <= vps.vps_max_sub_layers_minus1; ++i) {
        vps.vps_max_dec_pic_buffering_minus1[i] = static_cast<uint8_t>(reader.ReadUe());
        vps.vps_max_num_reorder_pics[i] = static_cast<uint8_t>(reader.ReadUe());
        vps.vps_max_latency_increase_plus1[i] = static_cast<uint8_t>(reader.ReadUe());
    }
    vps.vps_max_layer_id = static_cast<uint8_t>(reader.ReadBits(6));
    // The highest layer id is itself used as an index below, so it has to be less than the array
    // size, not equal to it.
    if (vps.vps_max_layer_id >= MAX_LAYER_IDS)
        return ParseResult::REJECTED;
    const uint32_t vps_num_layer_sets_minus1 = reader.ReadUe();
    // With minus1 coding, >= refuses exactly the counts above MAX_LAYER_SETS.
    if (vps_num_layer_sets_minus1 >= MAX_LAYER_SETS)
        return ParseResult::REJECTED;
    vps.vps_num_layer_sets_minus1 = static_cast<uint8_t>(vps_num_layer_sets_minus1);
    // Starts at 1 because layer set 0 is fixed by the standard to the base layer and is not coded;
    // its row is not written here.
    for (uint32_t i = 1; i <= vps_num_layer_sets_minus1; ++i) {
        for (uint32_t j = 0; j <= vps.vps_max_layer_id; ++j)
            vps.layer_id_included_flag[i][j] = static_cast<uint8_t>(reader.ReadBit());
    }
    vps.vps_timing_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // Without timing info these defaults stand: one unit per tick at 30 units per second, or 30
    // ticks a second.
    vps.vps_num_units_in_tick = 1;
    vps.vps_time_scale = 30;
    if (vps.vps_timing_info_present_flag) {
        vps.vps_num_units_in_tick = reader.ReadBits(32);
        vps.vps_time_scale = reader.ReadBits(32);
        vps.vps_poc_proportional_to_timing_flag = static_cast<uint8_t>(reader.ReadBit());
        if (vps.vps_poc_proportional_to_timing_flag)
            vps.vps_num_ticks_poc_diff_one_minus1 = reader.ReadUe();
        vps.vps_num_hrd_parameters = reader.ReadUe();
        // At most one entry per layer set (7.4.3.1): an entry holds several kilobytes whatever few bits it
        // takes, so this bound, and not the unit's size, is what keeps a small unit from claiming a large
        // array. Each entry also takes at least hrd_layer_set_idx, cprms_present_flag and two bits per
        // sub-layer.
        const uint64_t leastBits = 2 + 2 * (uint64_t{vps.vps_max_sub_layers_minus1} + 1);
        // The first entry's cprms_present_flag is implied, so the entries together may take one
        // bit less than the product, hence the + 1. With seven sub-layers leastBits is 2 + 2 * 7 =
        // 16, so two entries need at least 31 bits left.
        if (vps.vps_num_hrd_parameters > vps_num_layer_sets_minus1 + 1 ||
            vps.vps_num_hrd_parameters * leastBits > reader.BitsLeft() + 1)
            return ParseResult::REJECTED;
        if (vps.vps_num_hrd_parameters) {
            // vps.hrd owns the array. The trailing () value-initialises the entries, so that
            // fields the stream omits have a defined value.
            vps.hrd.reset(new (std::nothrow) VpsHrdEntry[vps.vps_num_hrd_parameters]());
            if (!vps.hrd)
                return ParseResult::OUT_OF_MEMORY;
        }
        for (uint32_t i = 0; i < vps.vps_num_hrd_parameters; ++i) {
            VpsHrdEntry& entry = vps.hrd[i];
            entry.hrd_layer_set_idx = reader.ReadUe();
            // The first entry has no predecessor to share with, so its flag is taken as 1; this
            // also keeps the i - 1 below from being reached with i at 0.
            entry.cprms_present_flag = i == 0 ? 1 : static_cast<uint8_t>(reader.ReadBit());
            if (!entry.cprms_present_flag) {
                // The entry shares the common information of the one before it (7.4.3.1), which decides
                // what its sub-layers carry.
                entry.hrd_parameters = vps.hrd[i - 1].hrd_parameters;
                // The copy brings the previous entry's sub-layers along. They are cleared so that
                // a field not coded for this entry does not keep its neighbour's value.
                for (HrdParameters::SubLayer& layer : entry.hrd_parameters.sub_layers)
                    layer = {};
            }
            if (!ParseHrdParameters(reader, entry.cprms_present_flag, vps.vps_max_sub_layers_minus1,
                                    entry.hrd_parameters))
                return ParseResult::REJECTED;
        }
    }
    // Only the flag is read; extension data that may follow it stays in the reader.
    vps.vps_extension_flag = static_cast<uint8_t>(reader.ReadBit());
    return ParseResult::PARSED;
}

}  // namespace hevc
