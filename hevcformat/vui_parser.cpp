// vui_parameters (E.2.1).
#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

namespace {

// The aspect_ratio_idc value which says that the sample aspect ratio follows as a width and a
// height, and is not one of the standard's numbered ratios.
constexpr uint8_t EXTENDED_SAR = 255;

}  // namespace

// Fills vui in stream order and leaves fields that are not coded as they came, so the caller
// should pass a zeroed structure. The only failure comes from the HRD parameters, which are also
// the only part that needs the sub-layer count.
bool ParseVuiParameters(CBitReader& reader, uint32_t sps_max_sub_layers_minus1, VuiParameters& vui)
{
    vui.aspect_ratio_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    if (vui.aspect_ratio_info_present_flag) {
        vui.aspect_ratio_idc = static_cast<uint8_t>(reader.ReadBits(8));
        // For other values the width and height are not coded; the ratio is then known from
        // aspect_ratio_idc alone.
        if (vui.aspect_ratio_idc == EXTENDED_SAR) {
            vui.sar_width = static_cast<uint16_t>(reader.ReadBits(16));
            vui.sar_height = static_cast<uint16_t>(reader.ReadBits(16));
        }
    }
    vui.overscan_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    if (vui.overscan_info_present_flag)
        vui.overscan_appropriate_flag = static_cast<uint8_t>(reader.ReadBit());
    vui.video_signal_type_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // The colour description is nested in this block, so its own flag exists only when the outer
    // one is set.
    if (vui.video_signal_type_present_flag) {
        vui.video_format = static_cast<uint8_t>(reader.ReadBits(3));
        vui.video_full_range_flag = static_cast<uint8_t>(reader.ReadBit());
        vui.colour_description_present_flag = static_cast<uint8_t>(reader.ReadBit());
        if (vui.colour_description_present_flag) {
            vui.colour_primaries = static_cast<uint8_t>(reader.ReadBits(8));
            vui.transfer_characteristics = static_cast<uint8_t>(reader.ReadBits(8));
            vui.matrix_coeffs = static_cast<uint8_t>(reader.ReadBits(8));
        }
    }
    vui.chroma_loc_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    if (vui.chroma_loc_info_present_flag) {
        vui.chroma_sample_loc_type_top_field = reader.ReadUe();
        vui.chroma_sample_loc_type_bottom_field = reader.ReadUe();
    }
    vui.neutral_chroma_indication_flag = static_cast<uint8_t>(reader.ReadBit());
    vui.field_seq_flag = static_cast<uint8_t>(reader.ReadBit());
    vui.frame_field_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    vui.default_display_window_flag = static_cast<uint8_t>(reader.ReadBit());
    // The window offsets are kept as coded and are not combined with the conformance window of the
    // sequence parameter set.
    if (vui.default_display_window_flag) {
        vui.def_disp_win_left_offset = reader.ReadUe();
        vui.def_disp_win_right_offset = reader.ReadUe();
        vui.def_disp_win_top_offset = reader.ReadUe();
        vui.def_disp_win_bottom_offset = reader.ReadUe();
    }
    vui.vui_timing_info_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // A tick lasts vui_num_units_in_tick / vui_time_scale seconds: 1001 and 30000 give about 33.37
    // ms. Unlike the video parameter set parser, this one writes no default when the timing is
    // absent.
    if (vui.vui_timing_info_present_flag) {
        vui.vui_num_units_in_tick = reader.ReadBits(32);
        vui.vui_time_scale = reader.ReadBits(32);
        vui.vui_poc_proportional_to_timing_flag = static_cast<uint8_t>(reader.ReadBit());
        // The tick count per order count step means something only if order counts advance in
        // proportion to time, so it is coded only then.
        if (vui.vui_poc_proportional_to_timing_flag)
            vui.vui_num_ticks_poc_diff_one_minus1 = reader.ReadUe();
        // The HRD flag belongs to the timing block; without timing info there is no such bit to
        // read.
        vui.vui_hrd_parameters_present_flag = static_cast<uint8_t>(reader.ReadBit());
        if (vui.vui_hrd_parameters_present_flag) {
            // Passes true because a VUI holds a single set of HRD parameters: there is no earlier
            // one whose common part it could share, so that part is always coded.
            if (!ParseHrdParameters(reader, true, sps_max_sub_layers_minus1, vui.hrd_parameters))
                return false;
        }
    }
    vui.bitstream_restriction_flag = static_cast<uint8_t>(reader.ReadBit());
    // These are limits the encoder promises to keep. They are recorded as coded and not checked or
    // applied here.
    if (vui.bitstream_restriction_flag) {
        vui.tiles_fixed_structure_flag = static_cast<uint8_t>(reader.ReadBit());
        vui.motion_vectors_over_pic_boundaries_flag = static_cast<uint8_t>(reader.ReadBit());
        vui.restricted_ref_pic_lists_flag = static_cast<uint8_t>(reader.ReadBit());
        vui.min_spatial_segmentation_idc = reader.ReadUe();
        vui.max_bytes_per_pic_denom = static_cast<uint8_t>(reader.ReadUe());
        vui.max_bits_per_min_cu_denom = static_cast<uint8_t>(reader.ReadUe());
        vui.log2_max_mv_length_horizontal = static_cast<uint8_t>(reader.ReadUe());
        vui.log2_max_mv_length_vertical = static_cast<uint8_t>(reader.ReadUe());
    }
    return true;
}

}  // namespace hevc
