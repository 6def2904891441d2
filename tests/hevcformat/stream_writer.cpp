/*
 * Builds the H.265 units that the tests feed to the parser, writing each syntax element in stream
 * order from an options struct. The VPS, SPS, PPS and slice builders fill a BitWriter with the
 * payload and pass it to AnnexB, which adds the start code, the NAL header and the escape bytes;
 * Join then strings finished units together. Several elements have fixed values other than zero,
 * and the tests expect those very numbers, so a change to a constant here has to be matched there.
 * Counts are written as given while the loops behind them are capped or left to the caller, which
 * lets a test announce far more than the unit holds.
 */
#include "tests/hevcformat/stream_writer.h"

#include <array>

namespace {

// The general part takes 96 bits whatever the options are. Sub-layers get a level but no profile,
// so each adds two flags and later a single byte.
void WriteProfileTierLevel(BitWriter& w, uint32_t maxSubLayersMinus1, uint32_t profileIdc, uint32_t levelIdc,
                           bool progressive)
{
    w.Bits(2, 0);                                        // general_profile_space
    w.Bit(0);                                            // general_tier_flag
    w.Bits(5, profileIdc);                               // general_profile_idc
    // Flag j sits at bit 31 - j, so profile 1 gives 0x60000000, with flags 1 and 2 set. The shift
    // needs a profileIdc of at most 31.
    w.Bits(32, (1u << (31 - profileIdc)) | (1u << 29));  // compatibility flags profileIdc and 2
    w.Bit(progressive);                                  // general_progressive_source_flag
    w.Bit(0);                                            // general_interlaced_source_flag
    w.Bit(0);                                            // general_non_packed_constraint_flag
    w.Bit(1);                                            // general_frame_only_constraint_flag
    w.Bits(44, 0);
    w.Bits(8, levelIdc);
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        w.Bit(0);  // sub_layer_profile_present_flag
        w.Bit(1);  // sub_layer_level_present_flag
    }
    // As soon as there is one sub-layer, the flag pairs are filled up to eight, 16 bits in all:
    // for one sub-layer, one pair and seven of padding. With none, nothing is written.
    if (maxSubLayersMinus1 > 0) {
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i)
            w.Bits(2, 0);
    }
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i)
        w.Bits(8, 90 + i);  // sub_layer_level_idc
}

// The common information of hrd_parameters that carries NAL parameters only, without sub-picture ones; the
// three lengths are initial_cpb_removal_delay_length_minus1, au_cpb_removal_delay_length_minus1 and
// dpb_output_delay_length_minus1.
void WriteNalHrdCommonInfo(BitWriter& w, uint32_t bitRateScale, uint32_t cpbSizeScale,
                           const std::array<uint32_t, 3>& delayLengthsMinus1)
{
    w.Bit(1);  // nal_hrd_parameters_present_flag
    w.Bit(0);  // vcl_hrd_parameters_present_flag
    w.Bit(0);  // sub_pic_hrd_params_present_flag
    w.Bits(4, bitRateScale);
    w.Bits(4, cpbSizeScale);
    for (const uint32_t length : delayLengthsMinus1)
        w.Bits(5, length);
}

}  // namespace

// Wraps a payload as one unit. The type sits above the lowest bit of the first header byte; the
// second byte, 1, stands for layer 0 and the lowest temporal layer. The header makes up the last
// two of the six bytes in front of the payload, an offset that tests rely on when they call the
// parser directly.
Bytes AnnexB(int nalType, const Bytes& rbsp)
{
    Bytes unit = {0, 0, 0, 1, static_cast<uint8_t>(nalType << 1), 1};
    int zeros = 0;
    for (const uint8_t byte : rbsp) {
        // Two zeros followed by a byte of 3 or less would look like a start code or an escape, so
        // a 3 goes in between: 0 0 1 becomes 0 0 3 1. The count starts again after the 3, so four
        // zeros become 0 0 3 0 0.
        if (zeros == 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes MakeVps(const VpsOptions& o)
{
    BitWriter w;
    w.Bits(4, 0);  // vps_video_parameter_set_id
    w.Bits(2, 3);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
    w.Bits(6, 0);  // vps_max_layers_minus1
    w.Bits(3, o.maxSubLayersMinus1);
    w.Bit(1);  // vps_temporal_id_nesting_flag
    w.Bits(16, 0xFFFF);
    WriteProfileTierLevel(w, o.maxSubLayersMinus1, o.generalProfileIdc, o.generalLevelIdc, o.progressive);
    w.Bit(1);  // vps_sub_layer_ordering_info_present_flag
    // One group for each sub-layer, as the flag above announces. The first value grows with i, so
    // that the groups differ.
    for (uint32_t i = 0; i <= o.maxSubLayersMinus1; ++i) {
        w.Ue(4 + i);  // vps_max_dec_pic_buffering_minus1
        w.Ue(2);      // vps_max_num_reorder_pics
        w.Ue(5);      // vps_max_latency_increase_plus1
    }
    w.Bits(6, 1);  // vps_max_layer_id
    w.Ue(o.numLayerSetsMinus1);
    // Set 0 is implied and not coded, so the loop starts at 1. Two flags follow because the
    // highest layer id is 1. The cap leaves 32 sets complete and stops a huge count from filling
    // memory.
    for (uint64_t i = 1; i <= o.numLayerSetsMinus1 && i < 40; ++i) {
        w.Bit(1);
        w.Bit(i & 1);
    }
    w.Bit(o.timing);
    if (o.timing) {
        w.Bits(32, o.numUnitsInTick);
        w.Bits(32, o.timeScale);
        w.Bit(0);  // vps_poc_proportional_to_timing_flag
        w.Ue(o.numHrdParameters);
        // The cap of four is enough for the tests that read entries back, and it keeps a count of
        // 1 << 24 from being written out.
        for (uint64_t i = 0; i < o.numHrdParameters && i < 4; ++i) {
            w.Ue(i);  // hrd_layer_set_idx
            // Entry 0 has no flag because its common information is mandatory. With sharing on,
            // later entries say 0 and go straight to their sub-layers, so a reader must still know
            // the NAL flag of the entry before.
            if (i > 0)
                w.Bit(!o.sharedHrdCommonInfo);  // cprms_present_flag
            if (i == 0 || !o.sharedHrdCommonInfo)
                WriteNalHrdCommonInfo(w, 1, 2, {23, 15, 5});
            // Because both fixed-rate flags are 0, the low-delay flag is present and no elemental
            // duration is. The single rate and size pair depends on the entry's index, not on the
            // sub-layer.
            for (uint32_t j = 0; j <= o.maxSubLayersMinus1; ++j) {
                w.Bit(0);        // fixed_pic_rate_general_flag
                w.Bit(0);        // fixed_pic_rate_within_cvs_flag
                w.Bit(0);        // low_delay_hrd_flag
                w.Ue(0);         // cpb_cnt_minus1
                w.Ue(1000 + i);  // bit_rate_value_minus1
                w.Ue(2000 + i);  // cpb_size_value_minus1
                w.Bit(1);        // cbr_flag
            }
        }
    }
    w.Bit(0);  // vps_extension_flag
    return AnnexB(32, w.Finish());
}

Bytes MakeSps(const SpsOptions& o)
{
    BitWriter w;
    w.Bits(4, 0);  // sps_video_parameter_set_id
    w.Bits(3, o.maxSubLayersMinus1);
    w.Bit(1);  // sps_temporal_id_nesting_flag
    // Fixed values, whatever the VPS options say, so a test can tell which of the two sets a
    // profile or level was taken from.
    WriteProfileTierLevel(w, o.maxSubLayersMinus1, 1, 123, true);
    w.Ue(0);  // sps_seq_parameter_set_id
    w.Ue(o.chromaFormatIdc);
    // Present for 4:4:4 only; written for another format, it would move everything behind it by
    // one bit.
    if (o.chromaFormatIdc == 3)
        w.Bit(0);  // separate_colour_plane_flag
    w.Ue(o.width);
    w.Ue(o.height);
    // Ends the unit in the middle of the syntax, through Cut instead of Finish, so that nothing
    // behind the height exists.
    if (o.cut)
        return AnnexB(33, w.Cut());
    w.Bit(o.conformanceWindow);
    if (o.conformanceWindow) {
        w.Ue(o.confLeft);
        w.Ue(o.confRight);
        w.Ue(o.confTop);
        w.Ue(o.confBottom);
    }
    w.Ue(o.bitDepthLumaMinus8);
    w.Ue(o.bitDepthChromaMinus8);
    w.Ue(4);   // log2_max_pic_order_cnt_lsb_minus4
    // With 0 here, one group of ordering values serves all sub-layers, unlike in the VPS above.
    w.Bit(0);  // sps_sub_layer_ordering_info_present_flag
    w.Ue(4);   // sps_max_dec_pic_buffering_minus1
    w.Ue(2);   // sps_max_num_reorder_pics
    w.Ue(5);   // sps_max_latency_increase_plus1
    w.Ue(o.log2MinCbMinus3);
    w.Ue(o.log2DiffMaxMinCb);
    w.Ue(0);   // log2_min_luma_transform_block_size_minus2
    w.Ue(3);   // log2_diff_max_min_luma_transform_block_size
    w.Ue(1);   // max_transform_hierarchy_depth_inter
    w.Ue(1);   // max_transform_hierarchy_depth_intra
    w.Bit(0);  // scaling_list_enabled_flag
    w.Bit(1);  // amp_enabled_flag
    w.Bit(1);  // sample_adaptive_offset_enabled_flag
    w.Bit(0);  // pcm_enabled_flag
    // The count and the sets are independent of each other. A caller that wants a readable SPS
    // must supply a function that writes exactly this many sets; a count of 65 with no function
    // gives one that must be refused.
    w.Ue(o.numShortTermRefPicSets);
    if (o.shortTermRefPicSets)
        o.shortTermRefPicSets(w);
    w.Bit(0);  // long_term_ref_pics_present_flag
    w.Bit(1);  // sps_temporal_mvp_enabled_flag
    w.Bit(1);  // strong_intra_smoothing_enabled_flag
    w.Bit(o.vui);
    if (o.vui) {
        w.Bit(o.aspectRatioInfo);
        if (o.aspectRatioInfo) {
            w.Bits(8, o.aspectRatioIdc);
            // Only this idc is followed by an explicit width and height.
            if (o.aspectRatioIdc == 255) {
                w.Bits(16, o.sarWidth);
                w.Bits(16, o.sarHeight);
            }
        }
        w.Bit(0);  // overscan_info_present_flag
        w.Bit(0);  // video_signal_type_present_flag
        w.Bit(0);  // chroma_loc_info_present_flag
        w.Bit(0);  // neutral_chroma_indication_flag
        w.Bit(0);  // field_seq_flag
        w.Bit(0);  // frame_field_info_present_flag
        w.Bit(0);  // default_display_window_flag
        // The HRD block lies inside the timing block, so asking for it switches the timing on too.
        w.Bit(o.vuiTiming || o.vuiHrdFixedPicRate);
        if (o.vuiTiming || o.vuiHrdFixedPicRate) {
            w.Bits(32, o.vuiNumUnitsInTick);
            w.Bits(32, o.vuiTimeScale);
            w.Bit(0);  // vui_poc_proportional_to_timing_flag
            w.Bit(o.vuiHrdFixedPicRate);
            if (o.vuiHrdFixedPicRate) {
                // Exactly one sub-layer is described below, so this option fits only an SPS whose
                // maxSubLayersMinus1 is 0.
                WriteNalHrdCommonInfo(w, 0, 0, {0, 0, 0});
                w.Bit(1);  // fixed_pic_rate_general_flag
                w.Ue(6);   // elemental_duration_in_tc_minus1, and no low_delay_hrd_flag
                w.Ue(1);   // cpb_cnt_minus1
                for (int i = 0; i < 2; ++i) {
                    w.Ue(100 + i);  // bit_rate_value_minus1
                    w.Ue(200 + i);  // cpb_size_value_minus1
                    w.Bit(0);       // cbr_flag
                }
            }
        }
        w.Bit(o.bitstreamRestriction);
        if (o.bitstreamRestriction) {
            w.Bit(0);  // tiles_fixed_structure_flag
            w.Bit(1);  // motion_vectors_over_pic_boundaries_flag
            w.Bit(0);  // restricted_ref_pic_lists_flag
            w.Ue(o.minSpatialSegmentationIdc);
            w.Ue(2);   // max_bytes_per_pic_denom
            w.Ue(1);   // max_bits_per_min_cu_denom
            w.Ue(15);  // log2_max_mv_length_horizontal
            w.Ue(15);  // log2_max_mv_length_vertical
        }
    }
    w.Bit(0);  // sps_extension_present_flag
    return AnnexB(33, w.Finish());
}

Bytes MakePps(const PpsOptions& o)
{
    BitWriter w;
    w.Ue(0);  // pps_pic_parameter_set_id
    w.Ue(0);  // pps_seq_parameter_set_id
    w.Bit(o.dependentSlices);
    w.Bit(0);  // output_flag_present_flag
    w.Bits(3, o.numExtraSliceHeaderBits);
    w.Bit(1);            // sign_data_hiding_enabled_flag
    w.Bit(0);            // cabac_init_present_flag
    w.Ue(0);             // num_ref_idx_l0_default_active_minus1
    w.Ue(0);             // num_ref_idx_l1_default_active_minus1
    // Written unsigned, so that a test picks the raw code and checks how the parser turns it into
    // a signed number: code 52 has to come back as -26.
    w.Ue(o.initQpCode);  // init_qp_minus26, as its code number
    w.Bit(0);            // constrained_intra_pred_flag
    w.Bit(0);            // transform_skip_enabled_flag
    w.Bit(1);            // cu_qp_delta_enabled_flag
    w.Ue(1);             // diff_cu_qp_delta_depth
    w.Se(-2);            // pps_cb_qp_offset
    w.Se(3);             // pps_cr_qp_offset
    w.Bit(0);            // pps_slice_chroma_qp_offsets_present_flag
    w.Bit(0);            // weighted_pred_flag
    w.Bit(0);            // weighted_bipred_flag
    w.Bit(0);            // transquant_bypass_enabled_flag
    w.Bit(o.tiles);
    w.Bit(0);  // entropy_coding_sync_enabled_flag
    if (o.tiles) {
        w.Ue(o.numTileColumnsMinus1);
        w.Ue(o.numTileRowsMinus1);
        w.Bit(o.uniformSpacing);
        // The lists are written as they stand, whatever the counts say. A readable PPS needs as
        // many widths as numTileColumnsMinus1 and as many heights as numTileRowsMinus1.
        if (!o.uniformSpacing) {
            for (const uint32_t width : o.columnWidthMinus1)
                w.Ue(width);
            for (const uint32_t height : o.rowHeightMinus1)
                w.Ue(height);
        }
        w.Bit(1);  // loop_filter_across_tiles_enabled_flag
    }
    w.Bit(1);  // pps_loop_filter_across_slices_enabled_flag
    // This flag being 1 and the disabled flag being 0 are what make the two offsets below part of
    // the stream.
    w.Bit(1);  // deblocking_filter_control_present_flag
    w.Bit(0);  // deblocking_filter_override_enabled_flag
    w.Bit(0);  // pps_deblocking_filter_disabled_flag
    w.Se(-3);  // pps_beta_offset_div2
    w.Se(2);   // pps_tc_offset_div2
    w.Bit(0);  // pps_scaling_list_data_present_flag
    w.Bit(0);  // lists_modification_present_flag
    w.Ue(2);   // log2_parallel_merge_level_minus2
    w.Bit(0);  // slice_segment_header_extension_present_flag
    w.Bit(0);  // pps_extension_present_flag
    return AnnexB(34, w.Finish());
}

// Writes no dependent-slice flag and no extra header bits, so the result matches only a PPS that
// has both turned off.
Bytes MakeSlice(int nalType, uint32_t sliceType, bool firstSliceSegment)
{
    BitWriter w;
    w.Bit(firstSliceSegment);
    // These types are the random access pictures, IDR and CRA among them, and only they carry the
    // flag.
    if (nalType >= 16 && nalType <= 23)
        w.Bit(0);  // no_output_of_prior_pics_flag
    w.Ue(0);       // slice_pic_parameter_set_id
    // 30 x 17 = 510 blocks need 9 bits, since 2^9 = 512. A picture or block size that changes the
    // number of bits would need a different length here.
    if (!firstSliceSegment)
        w.Bits(9, 5);  // slice_segment_address: 510 CTBs of 64 x 64 in 1920 x 1088
    w.Ue(sliceType);
    // Filler in place of the rest of the header and the slice data; the fields that would follow
    // the slice type are not written.
    w.Bits(16, 0xA5A5);
    return AnnexB(nalType, w.Finish());
}
