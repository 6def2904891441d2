// The start of slice_segment_header (7.3.6.1): enough to classify a picture.
#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

// Fields the stream leaves out keep the value header came with. The flags and lengths in sps and
// pps decide which bits are present, so both must be the sets this slice refers to.
void ParseSliceHeaderStart(CBitReader& reader, uint8_t nal_unit_type, const SequenceParameterSet& sps,
                           const PictureParameterSet& pps, SliceHeaderStart& header)
{
    header.first_slice_segment_in_pic_flag = static_cast<uint8_t>(reader.ReadBit());
    // The range takes in the reserved IRAP types as well, since they carry the flag too.
    if (nal_unit_type >= NAL_BLA_W_LP && nal_unit_type <= NAL_RSV_IRAP_VCL23)
        header.no_output_of_prior_pics_flag = static_cast<uint8_t>(reader.ReadBit());
    header.slice_pic_parameter_set_id = reader.ReadUe();
    if (!header.first_slice_segment_in_pic_flag) {
        if (pps.dependent_slice_segments_enabled_flag)
            header.dependent_slice_segment_flag = static_cast<uint8_t>(reader.ReadBit());
        header.slice_segment_address = reader.ReadBits(sps.SliceSegmentAddressLength);
    }
    // A dependent segment inherits the remaining fields from the slice segment before it, so none
    // are coded here.
    if (header.dependent_slice_segment_flag)
        return;
    reader.ReadBits(pps.num_extra_slice_header_bits);  // slice_reserved_flag
    header.slice_type = reader.ReadUe();
    if (pps.output_flag_present_flag)
        header.pic_output_flag = static_cast<uint8_t>(reader.ReadBit());
    if (sps.separate_colour_plane_flag)
        header.colour_plane_id = static_cast<uint8_t>(reader.ReadBits(2));
    // An IDR picture has an order count of 0 and no reference pictures, so neither field is coded
    // for it.
    if (nal_unit_type != NAL_IDR_W_RADL && nal_unit_type != NAL_IDR_N_LP) {
        header.slice_pic_order_cnt_lsb = reader.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4u);
        header.short_term_ref_pic_set_sps_flag = static_cast<uint8_t>(reader.ReadBit());
    }
}

}  // namespace hevc
