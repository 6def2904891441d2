// Condensing the parsed parameter sets into a PictureInfo.
#include "hevcformat/mini_parser.h"

using namespace hevc;

namespace {

// Table E-1, aspect_ratio_idc 1 to 16.
constexpr uint16_t SAMPLE_ASPECT[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                           {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                           {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
// With this aspect_ratio_idc the VUI carries sar_width and sar_height itself, so the table is not
// used.
constexpr uint8_t EXTENDED_SAR = 255;

}  // namespace

// Clears the result, then fills it from the SPS (size, bit depths), the VPS or the VUI (timing)
// and the VPS alone (profile, level, interlacing). Fields not assigned here, such as bitRate, stay
// 0. The return value is 0 on every path.
int CMiniParserH265::GetPictureInfo(PictureInfo* out) const
{
    *out = {};

    const SequenceParameterSet& sps = m_Sps;
    int64_t width = sps.pic_width_in_luma_samples;
    int64_t height = sps.pic_height_in_luma_samples;
    if (sps.conformance_window_flag) {
        // Window offsets count chroma samples, so they are scaled to luma. A 4:2:0 picture of 1088
        // lines with a bottom offset of 4 gives 1088 - 2 * 4 = 1080. 4:2:2 doubles the horizontal
        // offsets but not the vertical ones.
        const int64_t SubWidthC = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
        const int64_t SubHeightC = sps.chroma_format_idc == 1 ? 2 : 1;
        if (sps.conf_win_left_offset || sps.conf_win_right_offset)
            width -= SubWidthC * (int64_t{sps.conf_win_left_offset} + sps.conf_win_right_offset);
        if (sps.conf_win_top_offset || sps.conf_win_bottom_offset)
            height -= SubHeightC * (int64_t{sps.conf_win_top_offset} + sps.conf_win_bottom_offset);
    }
    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    out->lumaBitDepth = sps.bit_depth_luma_minus8 + 8u;
    out->chromaBitDepth = sps.bit_depth_chroma_minus8 + 8u;

    // Timing with a zero tick or a zero time scale counts as absent.
    const VuiParameters& vui = sps.vui_parameters;
    // VPS timing wins over VUI timing, and 30 is the fallback. A time scale of 60000 with a tick
    // of 1001 gives about 59.94. The zero tests also keep the divisor from being 0.
    if (m_Vps.vps_timing_info_present_flag && m_Vps.vps_num_units_in_tick && m_Vps.vps_time_scale)
        out->frameRate = static_cast<double>(m_Vps.vps_time_scale) / m_Vps.vps_num_units_in_tick;
    else if (sps.vui_parameters_present_flag && vui.vui_timing_info_present_flag &&
             vui.vui_num_units_in_tick && vui.vui_time_scale)
        out->frameRate = static_cast<double>(vui.vui_time_scale) / vui.vui_num_units_in_tick;
    else
        out->frameRate = 30.0;

    if (sps.vui_parameters_present_flag && vui.aspect_ratio_info_present_flag) {
        if (vui.aspect_ratio_idc == EXTENDED_SAR) {
            out->hasSampleAspect = 1;
            out->sampleAspectX = vui.sar_width;
            out->sampleAspectY = vui.sar_height;
        } else if (vui.aspect_ratio_idc >= 2 && vui.aspect_ratio_idc <= 16) {
            out->hasSampleAspect = 1;
            out->sampleAspectX = SAMPLE_ASPECT[vui.aspect_ratio_idc][0];
            out->sampleAspectY = SAMPLE_ASPECT[vui.aspect_ratio_idc][1];
        }
    }

    // Taken from the VPS, not from the SPS's own profile_tier_level.
    const ProfileTierLevel& ptl = m_Vps.profile_tier_level;
    out->interlaced = (ptl.general_source_flags & ProfileTierLevel::PROGRESSIVE_SOURCE) ? 0 : 1;
    out->reserved[0] = 0;
    out->reserved[1] = 1;
    out->profileIdc = ptl.general_profile_idc;
    out->levelIdc = ptl.general_level_idc;
    return 0;
}
