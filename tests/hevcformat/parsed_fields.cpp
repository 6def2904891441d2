/*
 * Flattens a parsed VPS, SPS or PPS into one map from syntax element names to values. Each
 * ParsedFields overload starts with an empty map, copies the plain members with FIELD and leaves
 * the nested structures to the helpers, which write into the same map. Elements that repeat get
 * their indices in the name, as in layer_id_included_flag[1][0]. As the map has one flat set of
 * names, a name written twice keeps only the last value, and several loops and conditions exist to
 * prevent that.
 */
#include "tests/hevcformat/parsed_fields.h"

using namespace hevc;

namespace {

std::string At(const std::string& name, size_t i)
{
    return name + "[" + std::to_string(i) + "]";
}

std::string At(const std::string& name, size_t i, size_t j)
{
    return At(name, i) + "[" + std::to_string(j) + "]";
}

// The member name itself becomes the key, so renaming a member in the parser's structures changes
// the key as well. The macro needs a map called fields in scope. The record is not part of the
// key: members of the same name in two records that go into one map would overwrite each other.
#define FIELD(record, name) fields[#name] = (record).name

void AddProfile(TracedFields& fields, const std::string& prefix, const std::string& suffix,
                uint32_t compatibility, uint32_t source)
{
    const std::string flag = prefix + "_profile_compatibility_flag" + suffix;
    for (int j = 0; j < 32; ++j) {
        std::string name = flag;
        name += '[';
        name += std::to_string(j);
        name += ']';
        // Flag 0 is the top bit. For Main profile, 0x60000000 sets flags 1 and 2 and leaves the
        // other thirty at 0.
        fields[name] = (compatibility >> (31 - j)) & 1;
    }
    // The source flags are kept as bits of one mask. The comparison turns each into 0 or 1, as the
    // element is in the stream, instead of the value of its mask bit.
    fields[prefix + "_progressive_source_flag" + suffix] =
        (source & ProfileTierLevel::PROGRESSIVE_SOURCE) != 0;
    fields[prefix + "_interlaced_source_flag" + suffix] = (source & ProfileTierLevel::INTERLACED_SOURCE) != 0;
    fields[prefix + "_non_packed_constraint_flag" + suffix] =
        (source & ProfileTierLevel::NON_PACKED_CONSTRAINT) != 0;
    fields[prefix + "_frame_only_constraint_flag" + suffix] =
        (source & ProfileTierLevel::FRAME_ONLY_CONSTRAINT) != 0;
}

void AddProfileTierLevel(TracedFields& fields, const ProfileTierLevel& ptl, uint32_t maxNumSubLayersMinus1)
{
    FIELD(ptl, general_profile_space);
    FIELD(ptl, general_tier_flag);
    FIELD(ptl, general_profile_idc);
    AddProfile(fields, "general", "", ptl.general_profile_compatibility_flags, ptl.general_source_flags);
    FIELD(ptl, general_level_idc);
    // Stops before the highest sub-layer, because the general fields describe that one. With a
    // single sub-layer nothing is added here.
    for (uint32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
        fields[At("sub_layer_profile_present_flag", i)] = ptl.sub_layer_profile_present_flag[i];
        fields[At("sub_layer_level_present_flag", i)] = ptl.sub_layer_level_present_flag[i];
        // When a sub-layer has no profile of its own, its names are missing from the map rather
        // than present with 0. The same goes for the level below.
        if (ptl.sub_layer_profile_present_flag[i]) {
            fields[At("sub_layer_profile_space", i)] = ptl.sub_layer_profile_space[i];
            fields[At("sub_layer_tier_flag", i)] = ptl.sub_layer_tier_flag[i];
            fields[At("sub_layer_profile_idc", i)] = ptl.sub_layer_profile_idc[i];
        }
        if (ptl.sub_layer_level_present_flag[i])
            fields[At("sub_layer_level_idc", i)] = ptl.sub_layer_level_idc[i];
    }
}

void AddHrd(TracedFields& fields, const HrdParameters& hrd, uint32_t maxNumSubLayersMinus1)
{
    FIELD(hrd, nal_hrd_parameters_present_flag);
    FIELD(hrd, vcl_hrd_parameters_present_flag);
    FIELD(hrd, sub_pic_hrd_params_present_flag);
    FIELD(hrd, tick_divisor_minus2);
    FIELD(hrd, du_cpb_removal_delay_increment_length_minus1);
    FIELD(hrd, sub_pic_cpb_params_in_pic_timing_sei_flag);
    FIELD(hrd, dpb_output_delay_du_length_minus1);
    FIELD(hrd, bit_rate_scale);
    FIELD(hrd, cpb_size_scale);
    FIELD(hrd, cpb_size_du_scale);
    FIELD(hrd, initial_cpb_removal_delay_length_minus1);
    FIELD(hrd, au_cpb_removal_delay_length_minus1);
    FIELD(hrd, dpb_output_delay_length_minus1);
    // Includes the highest sub-layer, unlike the loop over profiles and levels: a value of 0 still
    // gives one pass.
    for (uint32_t i = 0; i <= maxNumSubLayersMinus1; ++i) {
        const auto& layer = hrd.sub_layers[i];
        fields[At("fixed_pic_rate_general_flag", i)] = layer.fixed_pic_rate_general_flag;
        fields[At("fixed_pic_rate_within_cvs_flag", i)] = layer.fixed_pic_rate_within_cvs_flag;
        fields[At("elemental_duration_in_tc_minus1", i)] = layer.elemental_duration_in_tc_minus1;
        fields[At("low_delay_hrd_flag", i)] = layer.low_delay_hrd_flag;
        fields[At("cpb_cnt_minus1", i)] = layer.cpb_cnt_minus1;
        // The sub-layer HRD parameters carry the CPB index; with one sub-layer the names are unique.
        if (maxNumSubLayersMinus1 == 0) {
            const auto& s = layer.sub_layer_hrd_parameters;
            // The count is stored minus 1, so there is at least one entry. With two sub-layers,
            // both would write bit_rate_value_minus1[0] and the first value would be lost; that is
            // why these values are left out then.
            for (uint32_t k = 0; k <= layer.cpb_cnt_minus1; ++k) {
                fields[At("bit_rate_value_minus1", k)] = s.bit_rate_value_minus1[k];
                fields[At("cpb_size_value_minus1", k)] = s.cpb_size_value_minus1[k];
                fields[At("cpb_size_du_value_minus1", k)] = s.cpb_size_du_value_minus1[k];
                fields[At("bit_rate_du_value_minus1", k)] = s.bit_rate_du_value_minus1[k];
                fields[At("cbr_flag", k)] = s.cbr_flag[k];
            }
        }
    }
}

void AddScalingList(TracedFields& fields, const ScalingListData& list)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        // The largest size has two matrices, numbered 0 and 3 in the syntax but stored in slots 0
        // and 1. The key takes the number from the syntax and the lookup takes the slot. All sizes
        // together give 6 + 6 + 6 + 2 = 20 matrices.
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            const int slot = sizeId == 3 ? matrixId / 3 : matrixId;
            fields[At("scaling_list_pred_mode_flag", sizeId, matrixId)] =
                list.scaling_list_pred_mode_flag[sizeId][slot];
            fields[At("scaling_list_pred_matrix_id_delta", sizeId, matrixId)] =
                list.scaling_list_pred_matrix_id_delta[sizeId][slot];
            // Only the two larger sizes have a DC coefficient, so the first index starts again at
            // 0. The second matrix of the largest size is read from [1][1] and named [1][3].
            if (sizeId > 1)
                fields[At("scaling_list_dc_coef_minus8", sizeId - 2, matrixId)] =
                    list.scaling_list_dc_coef_minus8[sizeId - 2][slot];
        }
    }
}

}  // namespace

TracedFields ParsedFields(const VideoParameterSet& vps)
{
    TracedFields fields;
    FIELD(vps, vps_video_parameter_set_id);
    FIELD(vps, vps_max_layers_minus1);
    FIELD(vps, vps_max_sub_layers_minus1);
    FIELD(vps, vps_temporal_id_nesting_flag);
    AddProfileTierLevel(fields, vps.profile_tier_level, vps.vps_max_sub_layers_minus1);
    FIELD(vps, vps_sub_layer_ordering_info_present_flag);
    // Every sub-layer gets its entries, whatever the ordering info flag says, so the result relies
    // on the parser having filled the values in for all of them.
    for (uint32_t i = 0; i <= vps.vps_max_sub_layers_minus1; ++i) {
        fields[At("vps_max_dec_pic_buffering_minus1", i)] = vps.vps_max_dec_pic_buffering_minus1[i];
        fields[At("vps_max_num_reorder_pics", i)] = vps.vps_max_num_reorder_pics[i];
        fields[At("vps_max_latency_increase_plus1", i)] = vps.vps_max_latency_increase_plus1[i];
    }
    FIELD(vps, vps_max_layer_id);
    FIELD(vps, vps_num_layer_sets_minus1);
    // Starts at 1 because layer set 0 is implied and has no flags in the stream. One further set
    // with a highest layer id of 2 gives [1][0], [1][1] and [1][2].
    for (uint32_t i = 1; i <= vps.vps_num_layer_sets_minus1; ++i) {
        for (uint32_t j = 0; j <= vps.vps_max_layer_id; ++j)
            fields[At("layer_id_included_flag", i, j)] = vps.layer_id_included_flag[i][j];
    }
    FIELD(vps, vps_timing_info_present_flag);
    FIELD(vps, vps_num_units_in_tick);
    FIELD(vps, vps_time_scale);
    FIELD(vps, vps_poc_proportional_to_timing_flag);
    FIELD(vps, vps_num_ticks_poc_diff_one_minus1);
    FIELD(vps, vps_num_hrd_parameters);
    for (uint32_t i = 0; i < vps.vps_num_hrd_parameters; ++i) {
        fields[At("hrd_layer_set_idx", i)] = vps.hrd[i].hrd_layer_set_idx;
        fields[At("cprms_present_flag", i)] = vps.hrd[i].cprms_present_flag;
    }
    // The names inside the HRD parameters do not say which HRD they belong to. With two or more,
    // the later would overwrite the earlier, so their content is added for exactly one.
    if (vps.vps_num_hrd_parameters == 1)
        AddHrd(fields, vps.hrd[0].hrd_parameters, vps.vps_max_sub_layers_minus1);
    FIELD(vps, vps_extension_flag);
    return fields;
}

TracedFields ParsedFields(const SequenceParameterSet& sps)
{
    TracedFields fields;
    FIELD(sps, sps_video_parameter_set_id);
    FIELD(sps, sps_max_sub_layers_minus1);
    FIELD(sps, sps_temporal_id_nesting_flag);
    AddProfileTierLevel(fields, sps.profile_tier_level, sps.sps_max_sub_layers_minus1);
    FIELD(sps, sps_seq_parameter_set_id);
    FIELD(sps, chroma_format_idc);
    FIELD(sps, separate_colour_plane_flag);
    FIELD(sps, pic_width_in_luma_samples);
    FIELD(sps, pic_height_in_luma_samples);
    FIELD(sps, conformance_window_flag);
    FIELD(sps, conf_win_left_offset);
    FIELD(sps, conf_win_right_offset);
    FIELD(sps, conf_win_top_offset);
    FIELD(sps, conf_win_bottom_offset);
    FIELD(sps, bit_depth_luma_minus8);
    FIELD(sps, bit_depth_chroma_minus8);
    FIELD(sps, log2_max_pic_order_cnt_lsb_minus4);
    FIELD(sps, sps_sub_layer_ordering_info_present_flag);
    for (uint32_t i = 0; i <= sps.sps_max_sub_layers_minus1; ++i) {
        fields[At("sps_max_dec_pic_buffering_minus1", i)] = sps.sps_max_dec_pic_buffering_minus1[i];
        fields[At("sps_max_num_reorder_pics", i)] = sps.sps_max_num_reorder_pics[i];
        fields[At("sps_max_latency_increase_plus1", i)] = sps.sps_max_latency_increase_plus1[i];
    }
    FIELD(sps, log2_min_luma_coding_block_size_minus3);
    FIELD(sps, log2_diff_max_min_luma_coding_block_size);
    FIELD(sps, log2_min_luma_transform_block_size_minus2);
    FIELD(sps, log2_diff_max_min_luma_transform_block_size);
    FIELD(sps, max_transform_hierarchy_depth_inter);
    FIELD(sps, max_transform_hierarchy_depth_intra);
    FIELD(sps, scaling_list_enabled_flag);
    FIELD(sps, sps_scaling_list_data_present_flag);
    // The 48 scaling list entries, 20 for each of two elements and 8 DC coefficients, appear only
    // when the SPS carries its own lists.
    if (sps.sps_scaling_list_data_present_flag)
        AddScalingList(fields, sps.scaling_list_data);
    FIELD(sps, amp_enabled_flag);
    FIELD(sps, sample_adaptive_offset_enabled_flag);
    FIELD(sps, pcm_enabled_flag);
    FIELD(sps, pcm_sample_bit_depth_luma_minus1);
    FIELD(sps, pcm_sample_bit_depth_chroma_minus1);
    FIELD(sps, log2_min_pcm_luma_coding_block_size_minus3);
    FIELD(sps, log2_diff_max_min_pcm_luma_coding_block_size);
    FIELD(sps, pcm_loop_filter_disabled_flag);
    // Only the number of short-term sets is recorded; the sets themselves have no entries.
    FIELD(sps, num_short_term_ref_pic_sets);
    FIELD(sps, long_term_ref_pics_present_flag);
    FIELD(sps, num_long_term_ref_pics_sps);
    for (uint32_t i = 0; i < sps.num_long_term_ref_pics_sps; ++i) {
        fields[At("lt_ref_pic_poc_lsb_sps", i)] = sps.lt_ref_pic_poc_lsb_sps[i];
        // These flags are packed into one mask with entry 0 in the lowest bit: 5 gives 1, 0, 1.
        // The profile compatibility flags run the other way, from the top bit down.
        fields[At("used_by_curr_pic_lt_sps_flag", i)] = (sps.used_by_curr_pic_lt_sps_flag >> i) & 1;
    }
    FIELD(sps, sps_temporal_mvp_enabled_flag);
    FIELD(sps, strong_intra_smoothing_enabled_flag);
    FIELD(sps, vui_parameters_present_flag);
    // The VUI members are copied even when vui_parameters_present_flag is 0, so their names are
    // then in the map with whatever the structure holds.
    const VuiParameters& vui = sps.vui_parameters;
    FIELD(vui, aspect_ratio_info_present_flag);
    FIELD(vui, aspect_ratio_idc);
    FIELD(vui, sar_width);
    FIELD(vui, sar_height);
    FIELD(vui, overscan_info_present_flag);
    FIELD(vui, overscan_appropriate_flag);
    FIELD(vui, video_signal_type_present_flag);
    FIELD(vui, video_format);
    FIELD(vui, video_full_range_flag);
    FIELD(vui, colour_description_present_flag);
    FIELD(vui, colour_primaries);
    FIELD(vui, transfer_characteristics);
    FIELD(vui, matrix_coeffs);
    FIELD(vui, chroma_loc_info_present_flag);
    FIELD(vui, chroma_sample_loc_type_top_field);
    FIELD(vui, chroma_sample_loc_type_bottom_field);
    FIELD(vui, neutral_chroma_indication_flag);
    FIELD(vui, field_seq_flag);
    FIELD(vui, frame_field_info_present_flag);
    FIELD(vui, default_display_window_flag);
    FIELD(vui, def_disp_win_left_offset);
    FIELD(vui, def_disp_win_right_offset);
    FIELD(vui, def_disp_win_top_offset);
    FIELD(vui, def_disp_win_bottom_offset);
    FIELD(vui, vui_timing_info_present_flag);
    FIELD(vui, vui_num_units_in_tick);
    FIELD(vui, vui_time_scale);
    FIELD(vui, vui_poc_proportional_to_timing_flag);
    FIELD(vui, vui_num_ticks_poc_diff_one_minus1);
    FIELD(vui, vui_hrd_parameters_present_flag);
    // The VUI does not hold the number of sub-layers, so it comes from the SPS around it.
    if (vui.vui_hrd_parameters_present_flag)
        AddHrd(fields, vui.hrd_parameters, sps.sps_max_sub_layers_minus1);
    FIELD(vui, bitstream_restriction_flag);
    FIELD(vui, tiles_fixed_structure_flag);
    FIELD(vui, motion_vectors_over_pic_boundaries_flag);
    FIELD(vui, restricted_ref_pic_lists_flag);
    FIELD(vui, min_spatial_segmentation_idc);
    FIELD(vui, max_bytes_per_pic_denom);
    FIELD(vui, max_bits_per_min_cu_denom);
    FIELD(vui, log2_max_mv_length_horizontal);
    FIELD(vui, log2_max_mv_length_vertical);
    FIELD(sps, sps_extension_present_flag);
    return fields;
}

TracedFields ParsedFields(const PictureParameterSet& pps)
{
    TracedFields fields;
    FIELD(pps, pps_pic_parameter_set_id);
    FIELD(pps, pps_seq_parameter_set_id);
    FIELD(pps, dependent_slice_segments_enabled_flag);
    FIELD(pps, output_flag_present_flag);
    FIELD(pps, num_extra_slice_header_bits);
    FIELD(pps, sign_data_hiding_enabled_flag);
    FIELD(pps, cabac_init_present_flag);
    FIELD(pps, num_ref_idx_l0_default_active_minus1);
    FIELD(pps, num_ref_idx_l1_default_active_minus1);
    // A signed element, like the chroma QP and deblocking offsets further down, so values below
    // zero are normal here.
    FIELD(pps, init_qp_minus26);
    FIELD(pps, constrained_intra_pred_flag);
    FIELD(pps, transform_skip_enabled_flag);
    FIELD(pps, cu_qp_delta_enabled_flag);
    FIELD(pps, diff_cu_qp_delta_depth);
    FIELD(pps, pps_cb_qp_offset);
    FIELD(pps, pps_cr_qp_offset);
    FIELD(pps, pps_slice_chroma_qp_offsets_present_flag);
    FIELD(pps, weighted_pred_flag);
    FIELD(pps, weighted_bipred_flag);
    FIELD(pps, transquant_bypass_enabled_flag);
    FIELD(pps, tiles_enabled_flag);
    FIELD(pps, entropy_coding_sync_enabled_flag);
    // Copied whether or not tiles are enabled. Explicit column widths and row heights get no
    // entry, not even when uniform_spacing_flag is 0.
    FIELD(pps, num_tile_columns_minus1);
    FIELD(pps, num_tile_rows_minus1);
    FIELD(pps, uniform_spacing_flag);
    FIELD(pps, loop_filter_across_tiles_enabled_flag);
    FIELD(pps, pps_loop_filter_across_slices_enabled_flag);
    FIELD(pps, deblocking_filter_control_present_flag);
    FIELD(pps, deblocking_filter_override_enabled_flag);
    FIELD(pps, pps_deblocking_filter_disabled_flag);
    FIELD(pps, pps_beta_offset_div2);
    FIELD(pps, pps_tc_offset_div2);
    FIELD(pps, pps_scaling_list_data_present_flag);
    // Uses the same names as the lists of an SPS, which cannot clash because each parameter set
    // has its own map.
    if (pps.pps_scaling_list_data_present_flag)
        AddScalingList(fields, pps.scaling_list_data);
    FIELD(pps, lists_modification_present_flag);
    FIELD(pps, log2_parallel_merge_level_minus2);
    FIELD(pps, slice_segment_header_extension_present_flag);
    return fields;
}
