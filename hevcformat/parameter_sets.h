// The syntax elements of the H.265 parameter sets that the parameter-set parser keeps, under the standard's
// own names and in its order (ITU-T H.265, version 1 syntax). Every element is a byte unless its range needs
// more; flags hold 0 or 1. The capacities below bound every count read from a stream: a unit whose counts do
// not fit is not taken.
#pragma once

#include <cstdint>
#include <memory>

namespace hevc {

constexpr int MAX_SUB_LAYERS = 32;          // profile_tier_level and the VPS ordering values
constexpr int MAX_SPS_SUB_LAYERS = 7;       // sps_max_sub_layers_minus1 up to 6
constexpr int MAX_HRD_SUB_LAYERS = 8;       // maxNumSubLayersMinus1 is a 3-bit value wherever it comes from
constexpr int MAX_CPB_COUNT = 32;           // cpb_cnt_minus1 up to 31
constexpr int MAX_LAYER_SETS = 32;          // vps_num_layer_sets_minus1 up to 31
constexpr int MAX_LAYER_IDS = 32;           // vps_max_layer_id up to 31
constexpr int MAX_SHORT_TERM_RPS = 64;      // num_short_term_ref_pic_sets up to 64
constexpr int MAX_LONG_TERM_REF_PICS = 32;  // num_long_term_ref_pics_sps up to 32
constexpr int MAX_RPS_PICS = 24;            // pictures per direction in a reference picture set

// NAL unit types (Table 7-1) that the stream format looks at.
enum : uint8_t {
    NAL_TRAIL_N = 0,
    NAL_TRAIL_R = 1,
    NAL_BLA_W_LP = 16,
    NAL_IDR_W_RADL = 19,
    NAL_IDR_N_LP = 20,
    NAL_CRA_NUT = 21,
    NAL_RSV_IRAP_VCL23 = 23,
    NAL_VPS = 32,
    NAL_SPS = 33,
    NAL_PPS = 34,
    NAL_AUD = 35,
    NAL_PREFIX_SEI = 39,
};

// profile_tier_level (7.3.3). The 44 bits behind the four source and constraint flags are skipped.
struct ProfileTierLevel {
    // The source and constraint flags, packed.
    static constexpr uint32_t PROGRESSIVE_SOURCE = 1, INTERLACED_SOURCE = 2, NON_PACKED_CONSTRAINT = 4,
                              FRAME_ONLY_CONSTRAINT = 8;

    uint8_t general_profile_space;
    uint8_t general_tier_flag;
    uint8_t general_profile_idc;
    uint32_t general_profile_compatibility_flags;  // general_profile_compatibility_flag[j] in bit 31 - j
    uint32_t general_source_flags;
    uint8_t general_level_idc;
    uint8_t sub_layer_profile_present_flag[MAX_SUB_LAYERS];
    uint8_t sub_layer_level_present_flag[MAX_SUB_LAYERS];
    uint8_t sub_layer_profile_space[MAX_SUB_LAYERS];
    uint8_t sub_layer_tier_flag[MAX_SUB_LAYERS];
    uint8_t sub_layer_profile_idc[MAX_SUB_LAYERS];
    uint32_t sub_layer_profile_compatibility_flags[MAX_SUB_LAYERS];
    uint32_t sub_layer_source_flags[MAX_SUB_LAYERS];
    uint8_t sub_layer_level_idc[MAX_SUB_LAYERS];
};

// sub_layer_hrd_parameters (E.2.3).
struct SubLayerHrdParameters {
    uint32_t bit_rate_value_minus1[MAX_CPB_COUNT];
    uint32_t cpb_size_value_minus1[MAX_CPB_COUNT];
    uint32_t cpb_size_du_value_minus1[MAX_CPB_COUNT];
    uint32_t bit_rate_du_value_minus1[MAX_CPB_COUNT];
    uint8_t cbr_flag[MAX_CPB_COUNT];
};

// hrd_parameters (E.2.2). The NAL and then the VCL parameters of a sub-layer are read into one slot, so the
// VCL values replace the NAL values when both are present.
struct HrdParameters {
    uint8_t nal_hrd_parameters_present_flag;
    uint8_t vcl_hrd_parameters_present_flag;
    uint8_t sub_pic_hrd_params_present_flag;
    uint8_t tick_divisor_minus2;
    uint8_t du_cpb_removal_delay_increment_length_minus1;
    uint8_t sub_pic_cpb_params_in_pic_timing_sei_flag;
    uint8_t dpb_output_delay_du_length_minus1;
    uint8_t bit_rate_scale;
    uint8_t cpb_size_scale;
    uint8_t cpb_size_du_scale;
    uint8_t initial_cpb_removal_delay_length_minus1;
    uint8_t au_cpb_removal_delay_length_minus1;
    uint8_t dpb_output_delay_length_minus1;
    struct SubLayer {
        uint8_t fixed_pic_rate_general_flag;
        uint8_t fixed_pic_rate_within_cvs_flag;
        uint32_t elemental_duration_in_tc_minus1;
        uint8_t low_delay_hrd_flag;
        uint8_t cpb_cnt_minus1;
        SubLayerHrdParameters sub_layer_hrd_parameters;
    } sub_layers[MAX_HRD_SUB_LAYERS];
};

// One of the VPS's HRD entries (7.3.2.1).
struct VpsHrdEntry {
    uint32_t hrd_layer_set_idx;
    uint8_t cprms_present_flag;
    HrdParameters hrd_parameters;
};

// video_parameter_set_rbsp (7.3.2.1). vps_extension_data is not read.
struct VideoParameterSet {
    uint8_t vps_video_parameter_set_id;
    uint8_t vps_max_layers_minus1;
    uint8_t vps_max_sub_layers_minus1;
    uint8_t vps_temporal_id_nesting_flag;
    ProfileTierLevel profile_tier_level;
    uint8_t vps_sub_layer_ordering_info_present_flag;
    uint8_t vps_max_dec_pic_buffering_minus1[MAX_SUB_LAYERS];
    uint8_t vps_max_num_reorder_pics[MAX_SUB_LAYERS];
    uint8_t vps_max_latency_increase_plus1[MAX_SUB_LAYERS];
    uint8_t vps_max_layer_id;
    uint8_t vps_num_layer_sets_minus1;
    uint8_t layer_id_included_flag[MAX_LAYER_SETS][MAX_LAYER_IDS];  // layer set 0 has no entry of its own
    uint8_t vps_timing_info_present_flag;
    uint32_t vps_num_units_in_tick;  // 1 when timing is absent
    uint32_t vps_time_scale;         // 30 when timing is absent
    uint8_t vps_poc_proportional_to_timing_flag;
    uint32_t vps_num_ticks_poc_diff_one_minus1;
    uint32_t vps_num_hrd_parameters;
    std::unique_ptr<VpsHrdEntry[]> hrd;  // vps_num_hrd_parameters entries
    uint8_t vps_extension_flag;
};

// scaling_list_data (7.3.4), with the coefficients rebuilt. Size 3 uses matrices 0 and 1, the standard's
// matrixId 0 and 3.
struct ScalingListData {
    uint8_t scaling_list_pred_mode_flag[4][6];
    uint8_t scaling_list_pred_matrix_id_delta[4][6];
    int16_t scaling_list_dc_coef_minus8[2][6];  // sizes 2 and 3
    uint16_t ScalingList[4][6][64];
};

// st_ref_pic_set (7.3.7) with the values that 7.4.8 derives from it.
struct ShortTermRefPicSet {
    uint8_t inter_ref_pic_set_prediction_flag;
    uint8_t delta_idx_minus1;
    uint8_t delta_rps_sign;
    uint32_t abs_delta_rps_minus1;
    uint64_t used_by_curr_pic_flag;  // bit j for j = 0 .. NumDeltaPocs of the reference set
    uint64_t use_delta_flag;
    uint8_t num_negative_pics;
    uint8_t num_positive_pics;
    uint32_t delta_poc_s0_minus1[MAX_RPS_PICS];
    uint32_t used_by_curr_pic_s0_flag;  // bit i
    uint32_t delta_poc_s1_minus1[MAX_RPS_PICS];
    uint32_t used_by_curr_pic_s1_flag;

    uint8_t NumNegativePics;
    uint8_t NumPositivePics;
    uint8_t NumDeltaPocs;
    int32_t DeltaPocS0[MAX_RPS_PICS];
    int32_t DeltaPocS1[MAX_RPS_PICS];
    uint8_t UsedByCurrPicS0[MAX_RPS_PICS];
    uint8_t UsedByCurrPicS1[MAX_RPS_PICS];
};

// vui_parameters (E.2.1).
struct VuiParameters {
    uint8_t aspect_ratio_info_present_flag;
    uint8_t aspect_ratio_idc;
    uint16_t sar_width;
    uint16_t sar_height;
    uint8_t overscan_info_present_flag;
    uint8_t overscan_appropriate_flag;
    uint8_t video_signal_type_present_flag;
    uint8_t video_format;
    uint8_t video_full_range_flag;
    uint8_t colour_description_present_flag;
    uint8_t colour_primaries;
    uint8_t transfer_characteristics;
    uint8_t matrix_coeffs;
    uint8_t chroma_loc_info_present_flag;
    uint32_t chroma_sample_loc_type_top_field;
    uint32_t chroma_sample_loc_type_bottom_field;
    uint8_t neutral_chroma_indication_flag;
    uint8_t field_seq_flag;
    uint8_t frame_field_info_present_flag;
    uint8_t default_display_window_flag;
    uint32_t def_disp_win_left_offset;
    uint32_t def_disp_win_right_offset;
    uint32_t def_disp_win_top_offset;
    uint32_t def_disp_win_bottom_offset;
    uint8_t vui_timing_info_present_flag;
    uint32_t vui_num_units_in_tick;
    uint32_t vui_time_scale;
    uint8_t vui_poc_proportional_to_timing_flag;
    uint32_t vui_num_ticks_poc_diff_one_minus1;
    uint8_t vui_hrd_parameters_present_flag;
    HrdParameters hrd_parameters;
    uint8_t bitstream_restriction_flag;
    uint8_t tiles_fixed_structure_flag;
    uint8_t motion_vectors_over_pic_boundaries_flag;
    uint8_t restricted_ref_pic_lists_flag;
    uint32_t min_spatial_segmentation_idc;
    uint8_t max_bytes_per_pic_denom;
    uint8_t max_bits_per_min_cu_denom;
    uint8_t log2_max_mv_length_horizontal;
    uint8_t log2_max_mv_length_vertical;
};

// seq_parameter_set_rbsp (7.3.2.2) up to sps_extension_present_flag.
struct SequenceParameterSet {
    uint8_t sps_video_parameter_set_id;
    uint8_t sps_max_sub_layers_minus1;
    uint8_t sps_temporal_id_nesting_flag;
    ProfileTierLevel profile_tier_level;
    uint8_t sps_seq_parameter_set_id;
    uint8_t chroma_format_idc;
    uint8_t separate_colour_plane_flag;
    uint32_t pic_width_in_luma_samples;
    uint32_t pic_height_in_luma_samples;
    uint8_t conformance_window_flag;
    uint32_t conf_win_left_offset;
    uint32_t conf_win_right_offset;
    uint32_t conf_win_top_offset;
    uint32_t conf_win_bottom_offset;
    uint8_t bit_depth_luma_minus8;
    uint8_t bit_depth_chroma_minus8;
    uint8_t log2_max_pic_order_cnt_lsb_minus4;
    uint8_t sps_sub_layer_ordering_info_present_flag;
    uint32_t sps_max_dec_pic_buffering_minus1[MAX_SPS_SUB_LAYERS];
    uint32_t sps_max_num_reorder_pics[MAX_SPS_SUB_LAYERS];
    uint32_t sps_max_latency_increase_plus1[MAX_SPS_SUB_LAYERS];
    uint8_t log2_min_luma_coding_block_size_minus3;
    uint8_t log2_diff_max_min_luma_coding_block_size;
    uint8_t log2_min_luma_transform_block_size_minus2;
    uint8_t log2_diff_max_min_luma_transform_block_size;
    uint8_t max_transform_hierarchy_depth_inter;
    uint8_t max_transform_hierarchy_depth_intra;
    uint8_t scaling_list_enabled_flag;
    uint8_t sps_scaling_list_data_present_flag;
    ScalingListData scaling_list_data;
    uint8_t amp_enabled_flag;
    uint8_t sample_adaptive_offset_enabled_flag;
    uint8_t pcm_enabled_flag;
    uint8_t pcm_sample_bit_depth_luma_minus1;
    uint8_t pcm_sample_bit_depth_chroma_minus1;
    uint8_t log2_min_pcm_luma_coding_block_size_minus3;
    uint8_t log2_diff_max_min_pcm_luma_coding_block_size;
    uint8_t pcm_loop_filter_disabled_flag;
    uint8_t num_short_term_ref_pic_sets;
    // Index num_short_term_ref_pic_sets is the slot that a slice header's own set would use.
    ShortTermRefPicSet st_ref_pic_set[MAX_SHORT_TERM_RPS + 1];
    uint8_t long_term_ref_pics_present_flag;
    uint8_t num_long_term_ref_pics_sps;
    uint32_t lt_ref_pic_poc_lsb_sps[MAX_LONG_TERM_REF_PICS];
    uint32_t used_by_curr_pic_lt_sps_flag;  // bit i
    uint8_t sps_temporal_mvp_enabled_flag;
    uint8_t strong_intra_smoothing_enabled_flag;
    uint8_t vui_parameters_present_flag;
    VuiParameters vui_parameters;
    uint8_t sps_extension_present_flag;

    // Ceil(Log2(PicSizeInCtbsY)), the length of slice_segment_address (7.4.7.1).
    uint32_t SliceSegmentAddressLength;
};

// pic_parameter_set_rbsp (7.3.2.3) up to slice_segment_header_extension_present_flag.
struct PictureParameterSet {
    uint8_t pps_pic_parameter_set_id;
    uint8_t pps_seq_parameter_set_id;
    uint8_t dependent_slice_segments_enabled_flag;
    uint8_t output_flag_present_flag;
    uint8_t num_extra_slice_header_bits;
    uint8_t sign_data_hiding_enabled_flag;
    uint8_t cabac_init_present_flag;
    uint8_t num_ref_idx_l0_default_active_minus1;
    uint8_t num_ref_idx_l1_default_active_minus1;
    int32_t init_qp_minus26;
    uint8_t constrained_intra_pred_flag;
    uint8_t transform_skip_enabled_flag;
    uint8_t cu_qp_delta_enabled_flag;
    uint8_t diff_cu_qp_delta_depth;
    int32_t pps_cb_qp_offset;
    int32_t pps_cr_qp_offset;
    uint8_t pps_slice_chroma_qp_offsets_present_flag;
    uint8_t weighted_pred_flag;
    uint8_t weighted_bipred_flag;
    uint8_t transquant_bypass_enabled_flag;
    uint8_t tiles_enabled_flag;
    uint8_t entropy_coding_sync_enabled_flag;
    uint32_t num_tile_columns_minus1;
    uint32_t num_tile_rows_minus1;
    uint8_t uniform_spacing_flag;
    std::unique_ptr<uint32_t[]> column_width_minus1;  // num_tile_columns_minus1 entries
    std::unique_ptr<uint32_t[]> row_height_minus1;    // num_tile_rows_minus1 entries
    uint8_t loop_filter_across_tiles_enabled_flag;
    uint8_t pps_loop_filter_across_slices_enabled_flag;
    uint8_t deblocking_filter_control_present_flag;
    uint8_t deblocking_filter_override_enabled_flag;
    uint8_t pps_deblocking_filter_disabled_flag;
    int8_t pps_beta_offset_div2;
    int8_t pps_tc_offset_div2;
    uint8_t pps_scaling_list_data_present_flag;
    ScalingListData scaling_list_data;
    uint8_t lists_modification_present_flag;
    uint8_t log2_parallel_merge_level_minus2;
    uint8_t slice_segment_header_extension_present_flag;
};

// The start of slice_segment_header (7.3.6.1), up to short_term_ref_pic_set_sps_flag.
struct SliceHeaderStart {
    uint8_t first_slice_segment_in_pic_flag;
    uint8_t no_output_of_prior_pics_flag;
    uint32_t slice_pic_parameter_set_id;
    uint8_t dependent_slice_segment_flag;
    uint32_t slice_segment_address;
    uint32_t slice_type;
    uint8_t pic_output_flag;
    uint8_t colour_plane_id;
    uint32_t slice_pic_order_cnt_lsb;
    uint8_t short_term_ref_pic_set_sps_flag;
};

}  // namespace hevc
