// st_ref_pic_set (7.3.7) and the picture lists that 7.4.8 derives from it.
#include "hevcformat/parameter_set_syntax.h"

namespace hevc {

namespace {

// j must stay below 64, because shifting a 64-bit value by its full width is undefined.
bool Bit(uint64_t mask, uint32_t j)
{
    return (mask >> j) & 1;
}

// Appends one derived picture; false when the list is full.
bool AddPicture(int32_t* DeltaPoc, uint8_t* UsedByCurrPic, uint32_t& count, int64_t dPoc, bool used)
{
    // The capacity test comes before the write, so count never passes MAX_RPS_PICS and a full list
    // is left as it was.
    if (count >= MAX_RPS_PICS)
        return false;
    DeltaPoc[count] = static_cast<int32_t>(dPoc);
    UsedByCurrPic[count] = used ? 1 : 0;
    ++count;
    return true;
}

// The lists of a set predicted from an earlier one (7-61, 7-62).
bool DerivePredicted(ShortTermRefPicSet& rps, const ShortTermRefPicSet& ref)
{
    // A sign of 1 with abs_delta_rps_minus1 of 2 gives (1 - 2) * (2 + 1) = -3. The sum is widened
    // to 64 bits first, so adding 1 to the largest 32-bit value cannot wrap.
    const int64_t deltaRps = (1 - 2 * int64_t{rps.delta_rps_sign}) * (int64_t{rps.abs_delta_rps_minus1} + 1);
    const uint64_t used = rps.used_by_curr_pic_flag;
    // Both masks number the reference set's pictures in one run: its negative pictures first, then
    // its positive ones from bit NumNegativePics, and last, at bit NumDeltaPocs, the picture the
    // reference set belongs to.
    const uint64_t useDelta = rps.use_delta_flag;

    uint32_t i = 0;
    // The negative list must run from the nearest picture to the farthest, so the positive entries
    // are walked backwards. With S1 = {1, 3}, S0 = {-2} and deltaRps = -4 the three steps append
    // -1 and -3, then -4, then -6.
    for (int j = ref.NumPositivePics - 1; j >= 0; --j) {
        const int64_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        // A candidate whose dPoc is 0 would be the current picture itself; the strict comparisons
        // here and below keep it out of both lists.
        if (dPoc < 0 && Bit(useDelta, ref.NumNegativePics + j) &&
            !AddPicture(rps.DeltaPocS0, rps.UsedByCurrPicS0, i, dPoc, Bit(used, ref.NumNegativePics + j)))
            return false;
    }
    if (deltaRps < 0 && Bit(useDelta, ref.NumDeltaPocs) &&
        !AddPicture(rps.DeltaPocS0, rps.UsedByCurrPicS0, i, deltaRps, Bit(used, ref.NumDeltaPocs)))
        return false;
    for (int j = 0; j < ref.NumNegativePics; ++j) {
        const int64_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc < 0 && Bit(useDelta, j) &&
            !AddPicture(rps.DeltaPocS0, rps.UsedByCurrPicS0, i, dPoc, Bit(used, j)))
            return false;
    }
    rps.NumNegativePics = static_cast<uint8_t>(i);

    // The positive list mirrors the negative one. With S0 = {-1, -3}, S1 = {2} and deltaRps = 4 it
    // becomes 1, 3, 4, 6.
    i = 0;
    for (int j = ref.NumNegativePics - 1; j >= 0; --j) {
        const int64_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc > 0 && Bit(useDelta, j) &&
            !AddPicture(rps.DeltaPocS1, rps.UsedByCurrPicS1, i, dPoc, Bit(used, j)))
            return false;
    }
    if (deltaRps > 0 && Bit(useDelta, ref.NumDeltaPocs) &&
        !AddPicture(rps.DeltaPocS1, rps.UsedByCurrPicS1, i, deltaRps, Bit(used, ref.NumDeltaPocs)))
        return false;
    for (int j = 0; j < ref.NumPositivePics; ++j) {
        const int64_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        if (dPoc > 0 && Bit(useDelta, ref.NumNegativePics + j) &&
            !AddPicture(rps.DeltaPocS1, rps.UsedByCurrPicS1, i, dPoc, Bit(used, ref.NumNegativePics + j)))
            return false;
    }
    rps.NumPositivePics = static_cast<uint8_t>(i);
    return true;
}

}  // namespace

// Fills sets[stRpsIdx], which must arrive zeroed: the flag masks are only ever or-ed into, and set
// 0 never writes its prediction flag. The earlier sets must already be parsed, as one of them may
// be the reference. On false the entry is left half filled.
bool ParseShortTermRefPicSet(CBitReader& reader, uint32_t stRpsIdx, uint32_t num_short_term_ref_pic_sets,
                             ShortTermRefPicSet* sets)
{
    ShortTermRefPicSet& rps = sets[stRpsIdx];
    // The first set has no earlier one to be predicted from, so its flag is not coded.
    if (stRpsIdx != 0)
        rps.inter_ref_pic_set_prediction_flag = static_cast<uint8_t>(reader.ReadBit());
    if (rps.inter_ref_pic_set_prediction_flag) {
        uint32_t delta_idx_minus1 = 0;
        // An index equal to the count means the set is coded in a slice header, and only there may
        // the reference be chosen. Inside the sequence parameter set it is the set just before.
        if (stRpsIdx == num_short_term_ref_pic_sets) {
            delta_idx_minus1 = reader.ReadUe();
            // Keeps the index below from going under zero: for stRpsIdx 4, a value of 3 selects
            // sets[0] and a value of 4 is refused.
            if (delta_idx_minus1 >= stRpsIdx)
                return false;
            rps.delta_idx_minus1 = static_cast<uint8_t>(delta_idx_minus1);
        }
        const ShortTermRefPicSet& ref = sets[stRpsIdx - (delta_idx_minus1 + 1)];
        rps.delta_rps_sign = static_cast<uint8_t>(reader.ReadBit());
        rps.abs_delta_rps_minus1 = reader.ReadUe();
        // The loop runs once more than the reference has pictures; the extra pass is for the
        // reference set's own picture.
        for (uint32_t j = 0; j <= ref.NumDeltaPocs; ++j) {
            bool useDelta = true;
            // The second bit is coded only when the first is 0, so a picture the current one uses
            // is kept in any case, while an unused one is either kept for later pictures or
            // dropped.
            if (reader.ReadBit())
                rps.used_by_curr_pic_flag |= uint64_t{1} << j;
            else
                useDelta = reader.ReadBit() != 0;
            if (useDelta)
                rps.use_delta_flag |= uint64_t{1} << j;
        }
        if (!DerivePredicted(rps, ref))
            return false;
    } else {
        const uint32_t num_negative_pics = reader.ReadUe();
        // Tested at full width, before the narrowing below could turn 256 into 0.
        if (num_negative_pics > MAX_RPS_PICS)
            return false;
        const uint32_t num_positive_pics = reader.ReadUe();
        if (num_positive_pics > MAX_RPS_PICS)
            return false;
        rps.num_negative_pics = static_cast<uint8_t>(num_negative_pics);
        rps.num_positive_pics = static_cast<uint8_t>(num_positive_pics);
        // Each distance is coded relative to the previous picture, less one: coded values 0 and 1
        // give -1 and then -3.
        int64_t poc = 0;
        for (uint32_t i = 0; i < num_negative_pics; ++i) {
            rps.delta_poc_s0_minus1[i] = reader.ReadUe();
            if (reader.ReadBit())
                rps.used_by_curr_pic_s0_flag |= uint32_t{1} << i;
            poc -= int64_t{rps.delta_poc_s0_minus1[i]} + 1;
            rps.DeltaPocS0[i] = static_cast<int32_t>(poc);
            rps.UsedByCurrPicS0[i] = (rps.used_by_curr_pic_s0_flag >> i) & 1;
        }
        poc = 0;
        for (uint32_t i = 0; i < num_positive_pics; ++i) {
            rps.delta_poc_s1_minus1[i] = reader.ReadUe();
            if (reader.ReadBit())
                rps.used_by_curr_pic_s1_flag |= uint32_t{1} << i;
            poc += int64_t{rps.delta_poc_s1_minus1[i]} + 1;
            rps.DeltaPocS1[i] = static_cast<int32_t>(poc);
            rps.UsedByCurrPicS1[i] = (rps.used_by_curr_pic_s1_flag >> i) & 1;
        }
        rps.NumNegativePics = rps.num_negative_pics;
        rps.NumPositivePics = rps.num_positive_pics;
    }
    // A later set predicted from this one takes the length of its flag loop from this sum, so it
    // must be set on both paths.
    rps.NumDeltaPocs = static_cast<uint8_t>(rps.NumNegativePics + rps.NumPositivePics);
    return true;
}

}  // namespace hevc
