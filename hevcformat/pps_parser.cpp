// pic_parameter_set_rbsp (7.3.2.3) up to slice_segment_header_extension_present_flag.
#include <new>

#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

namespace {

// Reads count sizes into a new array that the record owns. False means that the allocation failed;
// a count of 0 succeeds and leaves the pointer as it was, so null is normal for a single column or
// row. The caller must have bounded count, because it sets the allocation size.
bool ReadTileSizes(CBitReader& reader, uint32_t count, std::unique_ptr<uint32_t[]>& sizes)
{
    if (count == 0)
        return true;
    sizes.reset(new (std::nothrow) uint32_t[count]);
    if (!sizes)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        sizes[i] = reader.ReadUe();
    return true;
}

}  // namespace

// Reads the elements strictly in stream order, since each variable-length code fixes where the
// next one starts. Elements behind a cleared flag are not touched and keep the zero the record had
// on entry. After REJECTED or OUT_OF_MEMORY the record is partly filled and should not be used.
ParseResult ParsePictureParameterSet(CBitReader& reader, PictureParameterSet& pps)
{
    pps.pps_pic_parameter_set_id = static_cast<uint8_t>(reader.ReadUe());
    pps.pps_seq_parameter_set_id = static_cast<uint8_t>(reader.ReadUe());
    pps.dependent_slice_segments_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.output_flag_present_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.num_extra_slice_header_bits = static_cast<uint8_t>(reader.ReadBits(3));
    pps.sign_data_hiding_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.cabac_init_present_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.num_ref_idx_l0_default_active_minus1 = static_cast<uint8_t>(reader.ReadUe());
    pps.num_ref_idx_l1_default_active_minus1 = static_cast<uint8_t>(reader.ReadUe());
    // Signed, because the initial QP may lie below 26: a value of -4 stands for 22.
    pps.init_qp_minus26 = reader.ReadSe();
    pps.constrained_intra_pred_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.transform_skip_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.cu_qp_delta_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    if (pps.cu_qp_delta_enabled_flag)
        pps.diff_cu_qp_delta_depth = static_cast<uint8_t>(reader.ReadUe());
    pps.pps_cb_qp_offset = reader.ReadSe();
    pps.pps_cr_qp_offset = reader.ReadSe();
    pps.pps_slice_chroma_qp_offsets_present_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.weighted_pred_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.weighted_bipred_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.transquant_bypass_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.tiles_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.entropy_coding_sync_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    if (pps.tiles_enabled_flag) {
        // Every tile size takes at least one bit, so counts beyond the bits left cannot be real.
        pps.num_tile_columns_minus1 = reader.ReadUe();
        // Checked before the row count is read, so an impossible column count ends the parse at
        // once.
        if (pps.num_tile_columns_minus1 > reader.BitsLeft())
            return ParseResult::REJECTED;
        pps.num_tile_rows_minus1 = reader.ReadUe();
        // The sum is formed in 64 bits because it could wrap in 32: 3 + 4294967294 would become 1
        // and pass. The bound also limits the arrays to one 4-byte entry for each bit left in the
        // unit. It applies to uniform spacing too, as that flag comes later.
        if (uint64_t{pps.num_tile_columns_minus1} + pps.num_tile_rows_minus1 > reader.BitsLeft())
            return ParseResult::REJECTED;
        pps.uniform_spacing_flag = static_cast<uint8_t>(reader.ReadBit());
        // With uniform spacing no sizes are sent and both arrays stay null. Otherwise the last
        // column and row are implied: num_tile_columns_minus1 = 3 means four columns but three
        // widths. Columns must be read before rows.
        if (!pps.uniform_spacing_flag) {
            if (!ReadTileSizes(reader, pps.num_tile_columns_minus1, pps.column_width_minus1) ||
                !ReadTileSizes(reader, pps.num_tile_rows_minus1, pps.row_height_minus1))
                return ParseResult::OUT_OF_MEMORY;
        }
        pps.loop_filter_across_tiles_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    }
    pps.pps_loop_filter_across_slices_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.deblocking_filter_control_present_flag = static_cast<uint8_t>(reader.ReadBit());
    if (pps.deblocking_filter_control_present_flag) {
        pps.deblocking_filter_override_enabled_flag = static_cast<uint8_t>(reader.ReadBit());
        pps.pps_deblocking_filter_disabled_flag = static_cast<uint8_t>(reader.ReadBit());
        // The offsets are in the stream only while the filter is on. Their legal range is -6 to 6,
        // which fits the signed byte.
        if (!pps.pps_deblocking_filter_disabled_flag) {
            pps.pps_beta_offset_div2 = static_cast<int8_t>(reader.ReadSe());
            pps.pps_tc_offset_div2 = static_cast<int8_t>(reader.ReadSe());
        }
    }
    pps.pps_scaling_list_data_present_flag = static_cast<uint8_t>(reader.ReadBit());
    // ParseScalingListData must consume the whole list, or the elements after it would be read
    // from the wrong position.
    if (pps.pps_scaling_list_data_present_flag)
        ParseScalingListData(reader, pps.scaling_list_data);
    pps.lists_modification_present_flag = static_cast<uint8_t>(reader.ReadBit());
    pps.log2_parallel_merge_level_minus2 = static_cast<uint8_t>(reader.ReadUe());
    pps.slice_segment_header_extension_present_flag = static_cast<uint8_t>(reader.ReadBit());
    return ParseResult::PARSED;
}

}  // namespace hevc
