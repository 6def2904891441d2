// profile_tier_level (7.3.3), hrd_parameters (E.2.2) and scaling_list_data (7.3.4).
#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

namespace {

// The profile fields that the general and the sub-layer parts share.
void ParseProfile(CBitReader& reader, uint8_t& profile_space, uint8_t& tier_flag, uint8_t& profile_idc,
                  uint32_t& compatibility_flags, uint32_t& source_flags)
{
    // Reads 2 + 1 + 5 + 32 + 4 + 44 = 88 bits, a fixed 11 bytes, so the caller's next element
    // starts right behind them.
    profile_space = static_cast<uint8_t>(reader.ReadBits(2));
    tier_flag = static_cast<uint8_t>(reader.ReadBits(1));
    profile_idc = static_cast<uint8_t>(reader.ReadBits(5));
    // The first flag in the stream lands in the top bit, so compatibility with profile 1 is tested
    // with 1 << 30.
    compatibility_flags = reader.ReadBits(32);
    source_flags = 0;
    if (reader.ReadBit())
        source_flags |= ProfileTierLevel::PROGRESSIVE_SOURCE;
    if (reader.ReadBit())
        source_flags |= ProfileTierLevel::INTERLACED_SOURCE;
    if (reader.ReadBit())
        source_flags |= ProfileTierLevel::NON_PACKED_CONSTRAINT;
    if (reader.ReadBit())
        source_flags |= ProfileTierLevel::FRAME_ONLY_CONSTRAINT;
    // The result is dropped, but the bits must be consumed to reach the level that follows.
    reader.ReadBits(44);  // the further constraint flags and general_inbld_flag
}

// sub_layer_hrd_parameters (E.2.3).
void ParseSubLayerHrdParameters(CBitReader& reader, uint32_t CpbCnt, bool sub_pic_hrd_params_present_flag,
                                SubLayerHrdParameters& hrd)
{
    // CpbCnt must not exceed MAX_CPB_COUNT, the size of the arrays; ParseHrdParameters checks that
    // before it calls. The two du values are in the stream only with sub-picture parameters.
    for (uint32_t i = 0; i < CpbCnt; ++i) {
        hrd.bit_rate_value_minus1[i] = reader.ReadUe();
        hrd.cpb_size_value_minus1[i] = reader.ReadUe();
        if (sub_pic_hrd_params_present_flag) {
            hrd.cpb_size_du_value_minus1[i] = reader.ReadUe();
            hrd.bit_rate_du_value_minus1[i] = reader.ReadUe();
        }
        hrd.cbr_flag[i] = static_cast<uint8_t>(reader.ReadBit());
    }
}

}  // namespace

// Reads the general part, then the presence flags of the sub-layers, then their data. The highest
// sub-layer has no entry, as the general level covers it. maxNumSubLayersMinus1 is not checked
// here and must not exceed MAX_SUB_LAYERS.
void ParseProfileTierLevel(CBitReader& reader, uint32_t maxNumSubLayersMinus1, ProfileTierLevel& ptl)
{
    // Both parameter sets call it with profilePresentFlag 1.
    ParseProfile(reader, ptl.general_profile_space, ptl.general_tier_flag, ptl.general_profile_idc,
                 ptl.general_profile_compatibility_flags, ptl.general_source_flags);
    ptl.general_level_idc = static_cast<uint8_t>(reader.ReadBits(8));
    // The flags of all sub-layers come before the data of the first one, so this loop cannot be
    // merged with the one below.
    for (uint32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
        ptl.sub_layer_profile_present_flag[i] = static_cast<uint8_t>(reader.ReadBit());
        ptl.sub_layer_level_present_flag[i] = static_cast<uint8_t>(reader.ReadBit());
    }
    // The flag pairs are padded to eight, 16 bits in all: two sub-layer entries are followed by
    // six reserved pairs. Without entries there is no padding.
    if (maxNumSubLayersMinus1 > 0) {
        for (uint32_t i = maxNumSubLayersMinus1; i < 8; ++i)
            reader.ReadBits(2);  // reserved_zero_2bits
    }
    for (uint32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
        if (ptl.sub_layer_profile_present_flag[i]) {
            ParseProfile(reader, ptl.sub_layer_profile_space[i], ptl.sub_layer_tier_flag[i],
                         ptl.sub_layer_profile_idc[i], ptl.sub_layer_profile_compatibility_flags[i],
                         ptl.sub_layer_source_flags[i]);
        }
        if (ptl.sub_layer_level_present_flag[i])
            ptl.sub_layer_level_idc[i] = static_cast<uint8_t>(reader.ReadBits(8));
    }
}

// Reads the common part if asked to, then one entry for each sub-layer including the highest.
// False means that a count does not fit the record, which is then partly filled. Without the
// common part its fields keep the values they had on entry, and the loop below still goes by them.
bool ParseHrdParameters(CBitReader& reader, bool commonInfPresentFlag, uint32_t maxNumSubLayersMinus1,
                        HrdParameters& hrd)
{
    // The loop below runs up to and including maxNumSubLayersMinus1, so 7 is the largest value
    // that fits the eight slots.
    if (maxNumSubLayersMinus1 >= MAX_HRD_SUB_LAYERS)
        return false;
    if (commonInfPresentFlag) {
        hrd.nal_hrd_parameters_present_flag = static_cast<uint8_t>(reader.ReadBit());
        hrd.vcl_hrd_parameters_present_flag = static_cast<uint8_t>(reader.ReadBit());
        if (hrd.nal_hrd_parameters_present_flag || hrd.vcl_hrd_parameters_present_flag) {
            hrd.sub_pic_hrd_params_present_flag = static_cast<uint8_t>(reader.ReadBit());
            if (hrd.sub_pic_hrd_params_present_flag) {
                hrd.tick_divisor_minus2 = static_cast<uint8_t>(reader.ReadBits(8));
                hrd.du_cpb_removal_delay_increment_length_minus1 = static_cast<uint8_t>(reader.ReadBits(5));
                hrd.sub_pic_cpb_params_in_pic_timing_sei_flag = static_cast<uint8_t>(reader.ReadBit());
                hrd.dpb_output_delay_du_length_minus1 = static_cast<uint8_t>(reader.ReadBits(5));
            }
            hrd.bit_rate_scale = static_cast<uint8_t>(reader.ReadBits(4));
            hrd.cpb_size_scale = static_cast<uint8_t>(reader.ReadBits(4));
            // Tested again rather than merged into the block above, because this element follows
            // the two scales in the stream.
            if (hrd.sub_pic_hrd_params_present_flag)
                hrd.cpb_size_du_scale = static_cast<uint8_t>(reader.ReadBits(4));
            hrd.initial_cpb_removal_delay_length_minus1 = static_cast<uint8_t>(reader.ReadBits(5));
            hrd.au_cpb_removal_delay_length_minus1 = static_cast<uint8_t>(reader.ReadBits(5));
            hrd.dpb_output_delay_length_minus1 = static_cast<uint8_t>(reader.ReadBits(5));
        }
    }
    for (uint32_t i = 0; i <= maxNumSubLayersMinus1; ++i) {
        HrdParameters::SubLayer& layer = hrd.sub_layers[i];
        layer.fixed_pic_rate_general_flag = static_cast<uint8_t>(reader.ReadBit());
        // A rate fixed in general is also fixed within the sequence, so the second flag is then
        // not sent and 1 is inferred.
        layer.fixed_pic_rate_within_cvs_flag =
            layer.fixed_pic_rate_general_flag ? 1 : static_cast<uint8_t>(reader.ReadBit());
        if (layer.fixed_pic_rate_within_cvs_flag)
            layer.elemental_duration_in_tc_minus1 = reader.ReadUe();
        else
            layer.low_delay_hrd_flag = static_cast<uint8_t>(reader.ReadBit());
        // low_delay_hrd_flag is read only when the rate is not fixed. Otherwise it keeps its zero
        // from entry, and the count is read.
        if (!layer.low_delay_hrd_flag) {
            const uint32_t cpb_cnt_minus1 = reader.ReadUe();
            // Checked before the narrowing to a byte, where 256 would turn into 0 and pass as a
            // single entry.
            if (cpb_cnt_minus1 >= MAX_CPB_COUNT)
                return false;
            layer.cpb_cnt_minus1 = static_cast<uint8_t>(cpb_cnt_minus1);
        }
        // When the count was not sent, cpb_cnt_minus1 is still 0 and one entry is read.
        const uint32_t CpbCnt = layer.cpb_cnt_minus1 + 1u;
        if (hrd.nal_hrd_parameters_present_flag) {
            ParseSubLayerHrdParameters(reader, CpbCnt, hrd.sub_pic_hrd_params_present_flag,
                                       layer.sub_layer_hrd_parameters);
        }
        // This pass is needed even though it writes to the same slot: it moves the reader on to
        // the next sub-layer.
        if (hrd.vcl_hrd_parameters_present_flag) {
            ParseSubLayerHrdParameters(reader, CpbCnt, hrd.sub_pic_hrd_params_present_flag,
                                       layer.sub_layer_hrd_parameters);
        }
    }
    return true;
}

// Rebuilds each list sent explicitly by adding up its coded differences. Coefficients are stored
// in the order they are coded, not row by row.
void ParseScalingListData(CBitReader& reader, ScalingListData& scalingList)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            // For size 3 matrixId takes the values 0 and 3, which become slots 0 and 1.
            const int slot = sizeId == 3 ? matrixId / 3 : matrixId;
            scalingList.scaling_list_pred_mode_flag[sizeId][slot] = static_cast<uint8_t>(reader.ReadBit());
            // A cleared flag means that the list is predicted. Only the delta is kept; ScalingList
            // for this slot stays as it was on entry, so check the flag before using the
            // coefficients.
            if (!scalingList.scaling_list_pred_mode_flag[sizeId][slot]) {
                scalingList.scaling_list_pred_matrix_id_delta[sizeId][slot] =
                    static_cast<uint8_t>(reader.ReadUe());
                continue;
            }
            int64_t nextCoef = 8;
            // Larger sizes also send 64 values, an 8x8 grid that is scaled up. For size 0 the
            // entries from 16 on are not written.
            const int coefNum = sizeId == 0 ? 16 : 64;  // Min(64, 1 << (4 + (sizeId << 1)))
            // Sizes 2 and 3 send a separate DC value, which also becomes the starting prediction:
            // dc = 4 starts at 12, and a first delta of -2 gives 10. The sum is 64-bit so that a
            // large dc cannot overflow.
            if (sizeId > 1) {
                const int32_t dc = reader.ReadSe();
                scalingList.scaling_list_dc_coef_minus8[sizeId - 2][slot] = static_cast<int16_t>(dc);
                nextCoef = int64_t{dc} + 8;
            }
            for (int i = 0; i < coefNum; ++i) {
                // The remainder of a negative number is negative in C++, hence the second + 256
                // and % 256. From 8, a delta of -10 gives 254; a delta of -1000 gives -736, then
                // -224, then 32.
                const int32_t scaling_list_delta_coef = reader.ReadSe();
                // The standard's (nextCoef + delta + 256) % 256, kept in range for any value read.
                nextCoef = ((nextCoef + scaling_list_delta_coef + 256) % 256 + 256) % 256;
                scalingList.ScalingList[sizeId][slot][i] = static_cast<uint16_t>(nextCoef);
            }
        }
    }
}

}  // namespace hevc
