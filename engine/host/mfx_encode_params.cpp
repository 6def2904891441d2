/*
 * Keeps an SDK parameter block and its extension list in one object. The constructor and the
 * assignment point ExtParam at the block's own list for AVC and leave it null otherwise, and
 * Assign keeps the pointer it finds. IsCavlcOn reads the setting back through such a list.
 */
#include "engine/host/mfx_encode_params.h"

#include <cstring>

MfxEncodeParams::MfxEncodeParams(mfxU32 codecId) : mfxVideoParam{}, ExtList{}, CodingOption{}
{
    mfx.CodecId = codecId;
    if (codecId == MFX_CODEC_AVC) {
        CodingOption.Header.BufferId = MFX_EXTBUFF_CODING_OPTION;
        CodingOption.Header.BufferSz = sizeof(mfxExtCodingOption);
        CodingOption.AUDelimiter = MFX_CODINGOPTION_OFF;
        ExtList[0] = &CodingOption.Header;
        ExtParam = ExtList;
        NumExtParam = 1;
    }
}

MfxEncodeParams::MfxEncodeParams(const MfxEncodeParams& other) : mfxVideoParam{}, ExtList{}, CodingOption{}
{
    *this = other;
}

MfxEncodeParams& MfxEncodeParams::operator=(const MfxEncodeParams& other)
{
    if (this != &other) {
        // This also copies the other block's ExtParam, so the pointer is set again below; left
        // alone, it would dangle once the other block is gone.
        static_cast<mfxVideoParam&>(*this) = other;
        CodingOption = other.CodingOption;
        ExtList[0] = &CodingOption.Header;
        if (mfx.CodecId == MFX_CODEC_AVC) {
            ExtParam = ExtList;
            NumExtParam = 1;
        } else {
            ExtParam = nullptr;
            NumExtParam = 0;
        }
    }
    return *this;
}

void MfxEncodeParams::Assign(const mfxVideoParam& p)
{
    mfxExtBuffer** ext = ExtParam;
    const mfxU16 count = NumExtParam;
    static_cast<mfxVideoParam&>(*this) = p;
    ExtParam = ext;
    NumExtParam = count;
}

void MfxEncodeParams::CopyQuantizers(const mfxVideoParam& p)
{
    // This block's method decides, not that of p. The QP fields share storage with the initial
    // delay and the bit rates, so copying them under another method would overwrite the rates.
    if (mfx.RateControlMethod == MFX_RATECONTROL_CQP) {
        mfx.QPI = p.mfx.QPI;
        mfx.QPP = p.mfx.QPP;
        mfx.QPB = p.mfx.QPB;
    }
}

BOOL IsCavlcOn(const mfxVideoParam* p)
{
    if (!p || !p->ExtParam) {
        return FALSE;
    }
    for (mfxU16 i = 0; i < p->NumExtParam; ++i) {
        const mfxExtBuffer* ext = p->ExtParam[i];
        if (ext && ext->BufferId == MFX_EXTBUFF_CODING_OPTION) {
            return reinterpret_cast<const mfxExtCodingOption*>(ext)->CAVLC == MFX_CODINGOPTION_ON;
        }
    }
    return FALSE;
}
