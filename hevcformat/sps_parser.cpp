// seq_parameter_set_rbsp (7.3.2.2) and the derived length of slice_segment_address.
#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

namespace {

// Ceil(value / 2^log2), for any shift.
uint64_t CeilShift(uint64_t value, uint32_t log2)
{
    // The two log2 fields are a byte each and can add up to 513 with the 3, and a shift of 64 or
    // more is undefined. The values passed in are picture sizes read as 32-bit numbers, so from 40
    // on any nonzero one rounds up to exactly 1.
    if (log2 >= 40)
        return value ? 1 : 0;
    // Adding the divisor less one rounds up: 1080 with a shift of 6 is (1080 + 63) >> 6 = 17.
    return (value + (uint64_t{1} << log2) - 1) >> log2;
}

// Ceil(Log2(PicSizeInCtbsY)) (7.4.7.1), 0 for an empty picture.
uint32_t SliceSegmentAddressLength(const SequenceParameterSet& sps)
{
    // Coded values 0 and 3 give 0 + 3 + 3 = 6, a coding tree block of 64 samples.
    const uint32_t CtbLog2SizeY =
        sps.log2_min_luma_coding_block_size_minus3 + 3u + sps.log2_diff_max_min_luma_coding_block_size;
    // Partial blocks at the right and bottom edges count as whole ones: 1920x1080 with 64-sample
    // blocks is 30 * 17 = 510.
    const uint64_t PicSizeInCtbsY = CeilShift(sps.pic_width_in_luma_samples, CtbLog2SizeY) *
                                    CeilShift(sps.pic_height_in_luma_samples, CtbLog2SizeY);
    uint32_t length = 0;
    // Finds the smallest length whose power of two reaches the block count: 510 blocks need 9
    // bits, as 256 is too few and 512 is enough. A single block needs none. The limit of 63 keeps
    // the shift defined.
    while (length < 63 && (uint64_t{1} << length) < PicSizeInCtbsY)
        ++length;
    return length;
}

}  // namespace

// Reads the fields strictly in stream order, because nothing marks where a field begins and one
// misread length would shift all that follow. The structure must arrive zeroed, since absent
// fields are not written and some masks are only or-ed into. After REJECTED it holds just the part
// read so far.
ParseResult ParseSequenceParameterSet(CBitReader& reader, SequenceParameterSet& sps)
{
    sps.sps_video_parameter_set_id = static_cast<uint8_t>(reader.ReadBits(4));
    sps.sps_max_sub_layers_minus1 = static_cast<uint8_t>(reader.ReadBits(3));
    // The value is the last index used in the per-sub-layer arrays below, so it is bounded before
    // anything relies on it.
    if (sps.sps_max_sub_layers_minus1 >= MAX_SPS_SUB_LAYERS)
        return ParseResult::REJECTED;
    sps.sps_temporal_id_nesting_flag = static_cast<uint8_t>(reader.ReadBit());
    ParseProfileTierLevel(reader, sps.sps_max_sub_layers_minus1, sps.profile_tier_level);
    sps.sps_seq_parameter_set_id = static_cast<uint8_t>(reader.ReadUe());
    sps.chroma_format_idc = static_cast<uint8_t>(reader.ReadUe());
    // Only 4:4:4 video, idc 3, can have its three colour planes coded separately.
    if (sps.chroma_format_idc == 3)
        sps.separate_colour_plane_flag = static_cast<uint8_t>(reader.ReadBit());
    sps.pic_width_in_luma_samples = reader.ReadUe();
    sps.pic_height_in_luma_samples = reader.ReadUe();
    sps.conformance_window_flag = static_cast<uint8_t>(reader.ReadBit());
    // The offsets are stored as coded; the picture size above is not reduced by them, and the
    // block count at the end needs the uncropped size.
    if (sps.conformance_window_flag) {
        sps.conf_win_left_offset = reader.ReadUe();
        sps.conf_win_right_offset = reader.ReadUe();
        sps.conf_win_top_offset = reader.ReadUe();
        sps.conf_win_bottom_offset = reader.ReadUe();
    }
    sps.bit_depth_luma_minus8 = static_cast<uint8_t>(reader.ReadUe());
    sps.bit_depth_chroma_minus8 = static_cast<uint8_t>(reader.ReadUe());
    sps.log2_max_pic_order_cnt_lsb_minus4 = static_cast<uint8_t>(reader.ReadUe());
    sps.sps_sub_layer_ordering_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // Without the flag only the highest sub-layer is coded: with sps_max_sub_layers_minus1 of 2
    // the loop reads entry 2 alone, and entries 0 and 1 keep their earlier values.
    for (uint32_t i = sps.sps_sub_layer_ordering_info_present_flag ? 0 : sps.sps_max_sub_layers_minus1;
         i <= sps.sps_max_sub_layers_minus1; ++i) {
        sps.sps_max_dec_pic_buffering_minus1[i] = reader.ReadUe();
        sps.sps_max_num_reorder_pics[i] = reader.ReadUe();
        sps.sps_max_latency_increase_plus1[i] = reader.ReadUe();
    }
    sps.log2_min_luma_coding_block_size_minus3 = static_cast<uint8_t>(reader.ReadUe());
    sps.log2_diff_max_min_luma_coding_block_size = static_cast<uint8_t>(reader.ReadUe());
    sps.log2_min_luma_transform_block_size_minus2 = static_cast<uint8_t>(reader.ReadUe());
    sps.log2_diff_max_min_luma_transform_block_size = static_cast<uint8_t>(reader.ReadUe());
    sps.max_transform_hierarchy_depth_inter = static_cast<uint8_t>(reader.ReadUe());
    sps.max_transform_hierarchy_depth_intra = static_cast<uint8_t>(reader.ReadUe());
    sps.scaling_list_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    if (sps.scaling_list_enabled_flag) {
        sps.sps_scaling_list_data_present_flag = static_cast<uint8_t>(reader.ReadBit());
        // Scaling lists can be enabled without being sent, in which case the standard's default
        // lists apply and none are stored here.
        if (sps.sps_scaling_list_data_present_flag)
            ParseScalingListData(reader, sps.scaling_list_data);
    }
    sps.amp_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    sps.sample_adaptive_offset_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    sps.pcm_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    if (sps.pcm_enabled_flag) {
        sps.pcm_sample_bit_depth_luma_minus1 = static_cast<uint8_t>(reader.ReadBits(4));
        sps.pcm_sample_bit_depth_chroma_minus1 = static_cast<uint8_t>(reader.ReadBits(4));
        sps.log2_min_pcm_luma_coding_block_size_minus3 = static_cast<uint8_t>(reader.ReadUe());
        sps.log2_diff_max_min_pcm_luma_coding_block_size = static_cast<uint8_t>(reader.ReadUe());
        sps.pcm_loop_filter_disabled_flag = static_cast<uint8_t>(reader.ReadBit());
    }
    // Held in 32 bits until it has been checked, so that a count such as 256 is refused and not
    // cut to 0.
    const uint32_t num_short_term_ref_pic_sets = reader.ReadUe();
    if (num_short_term_ref_pic_sets > MAX_SHORT_TERM_RPS)
        return ParseResult::REJECTED;
    sps.num_short_term_ref_pic_sets = static_cast<uint8_t>(num_short_term_ref_pic_sets);
    // The sets go in rising order because each may be predicted from the one before. As i never
    // reaches the count passed along, ParseShortTermRefPicSet does not look for delta_idx_minus1
    // here.
    for (uint32_t i = 0; i < num_short_term_ref_pic_sets; ++i) {
        if (!ParseShortTermRefPicSet(reader, i, num_short_term_ref_pic_sets, sps.st_ref_pic_set))
            return ParseResult::REJECTED;
    }
    sps.long_term_ref_pics_present_flag = static_cast<uint8_t>(reader.ReadBit());
    if (sps.long_term_ref_pics_present_flag) {
        const uint32_t num_long_term_ref_pics_sps = reader.ReadUe();
        // Bounds the index into lt_ref_pic_poc_lsb_sps and the shift that builds the flag mask.
        if (num_long_term_ref_pics_sps > MAX_LONG_TERM_REF_PICS)
            return ParseResult::REJECTED;
        sps.num_long_term_ref_pics_sps = static_cast<uint8_t>(num_long_term_ref_pics_sps);
        for (uint32_t i = 0; i < num_long_term_ref_pics_sps; ++i) {
            // These are low bits of a picture order count, so they have the same width as
            // slice_pic_order_cnt_lsb in the slice header: a coded 4 means 8 bits.
            sps.lt_ref_pic_poc_lsb_sps[i] = reader.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4u);
            if (reader.ReadBit())
                sps.used_by_curr_pic_lt_sps_flag |= uint32_t{1} << i;
        }
    }
    sps.sps_temporal_mvp_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    sps.strong_intra_smoothing_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    sps.vui_parameters_present_flag = static_cast<uint8_t>(reader.ReadBit());
    if (sps.vui_parameters_present_flag) {
        // The sub-layer count goes along because the HRD parameters inside the VUI are repeated
        // per sub-layer.
        if (!ParseVuiParameters(reader, sps.sps_max_sub_layers_minus1, sps.vui_parameters))
            return ParseResult::REJECTED;
    }
    sps.sps_extension_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // Needs the picture size and both coding block fields, so it comes after they are read.
    // ParseSliceHeaderStart uses it as the width of slice_segment_address. Extension data after
    // the flag above is not read.
    sps.SliceSegmentAddressLength = SliceSegmentAddressLength(sps);
    return ParseResult::PARSED;
}

}  // namespace hevc
