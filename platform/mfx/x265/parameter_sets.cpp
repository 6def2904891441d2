/*
 * Picks the VPS, SPS and PPS out of a list of NAL units, reads the level from the SPS and copies
 * the sets into the application's buffers. CollectParameterSets stores them with start codes and
 * emulation prevention bytes; Level strips both before it reads fixed byte positions, while Export
 * hands the bytes out as stored.
 */
#include "platform/mfx/x265/parameter_sets.h"

#include <cstring>

#include "platform/mfx/x265/video_param_check.h"

namespace x265plugin {
namespace {

constexpr int VPS_NUT = 32;
constexpr int SPS_NUT = 33;
constexpr int PPS_NUT = 34;

// The bytes after the start code.
std::span<const uint8_t> Payload(std::span<const uint8_t> nal)
{
    // Takes start codes of three or four bytes alike; without a 1 after the zeros the result is
    // empty.
    size_t i = 0;
    while (i < nal.size() && nal[i] == 0)
        ++i;
    return i < nal.size() && nal[i] == 1 ? nal.subspan(i + 1) : std::span<const uint8_t>{};
}

// The raw bytes of a NAL unit payload, without emulation prevention bytes, up to `count` bytes.
std::vector<uint8_t> Unescape(std::span<const uint8_t> payload, size_t count)
{
    std::vector<uint8_t> raw;
    int zeros = 0;
    for (uint8_t byte : payload) {
        if (raw.size() == count)
            break;
        // 00 00 03 01 becomes 00 00 01. Left in, such a byte would shift the positions that Level
        // reads.
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        raw.push_back(byte);
    }
    return raw;
}

// `size` is the buffer's capacity on entry and the bytes written on success; on failure it stays
// as it was. A length that passes the check fits 16 bits.
mfxStatus CopyInto(const std::vector<uint8_t>& bytes, mfxU8* buffer, mfxU16& size)
{
    if (!buffer)
        return MFX_ERR_NULL_PTR;
    if (bytes.size() > size)
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    std::memcpy(buffer, bytes.data(), bytes.size());
    size = static_cast<mfxU16>(bytes.size());
    return MFX_ERR_NONE;
}

}  // namespace

ParameterSets CollectParameterSets(std::span<const std::span<const uint8_t>> nals)
{
    ParameterSets sets;
    for (std::span<const uint8_t> nal : nals) {
        const std::span<const uint8_t> payload = Payload(nal);
        if (payload.empty())
            continue;
        std::vector<uint8_t>* target = nullptr;
        // The type is the six bits below the top bit: 0x42 gives 33, an SPS.
        switch ((payload[0] >> 1) & 0x3F) {
        case VPS_NUT: target = &sets.vps; break;
        case SPS_NUT: target = &sets.sps; break;
        case PPS_NUT: target = &sets.pps; break;
        }
        // A later set of the same kind replaces an earlier one.
        if (target)
            target->assign(nal.begin(), nal.end());
    }
    return sets;
}

mfxU16 ParameterSets::Level() const
{
    // NAL unit header (2 bytes), then sps_video_parameter_set_id, sps_max_sub_layers_minus1 and
    // sps_temporal_id_nesting_flag (1 byte), then profile_tier_level(): space, tier and profile (1 byte), 32
    // compatibility flags, 48 bits of constraint flags and general_level_idc.
    constexpr size_t TIER_BYTE = 3;
    constexpr size_t LEVEL_BYTE = 14;
    const std::vector<uint8_t> raw = Unescape(Payload(sps), LEVEL_BYTE + 1);
    if (raw.size() <= LEVEL_BYTE)
        return MFX_LEVEL_UNKNOWN;
    // general_level_idc is 30 times the level, the SDK's CodecLevel 10 times.
    const mfxU16 level = raw[LEVEL_BYTE] / 3;
    // A general_level_idc of 93 gives 31, level 3.1; 0x20 is the tier bit, just below the two bits
    // of profile space.
    return level | ((raw[TIER_BYTE] & 0x20) ? MFX_TIER_HEVC_HIGH : 0);
}

mfxStatus ParameterSets::Export(const mfxVideoParam& par) const
{
    if (auto* ext = reinterpret_cast<mfxExtCodingOptionSPSPPS*>(
            FindExtBuffer(par, MFX_EXTBUFF_CODING_OPTION_SPSPPS))) {
        // The first failure ends the export, so the SPS may already be copied when the PPS does
        // not fit.
        if (mfxStatus sts = CopyInto(sps, ext->SPSBuffer, ext->SPSBufSize); sts != MFX_ERR_NONE)
            return sts;
        if (mfxStatus sts = CopyInto(pps, ext->PPSBuffer, ext->PPSBufSize); sts != MFX_ERR_NONE)
            return sts;
        ext->SPSId = 0;
        ext->PPSId = 0;
    }
    if (auto* ext =
            reinterpret_cast<mfxExtCodingOptionVPS*>(FindExtBuffer(par, MFX_EXTBUFF_CODING_OPTION_VPS))) {
        if (mfxStatus sts = CopyInto(vps, ext->VPSBuffer, ext->VPSBufSize); sts != MFX_ERR_NONE)
            return sts;
        ext->VPSId = 0;
    }
    return MFX_ERR_NONE;
}

}  // namespace x265plugin
