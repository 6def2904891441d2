/*
 * Builds decoder input from media samples by joining pieces: a pending or stored header, a framing
 * prefix where the format needs one, and the sample's data. GetSampleData checks the sample and
 * hands out its bytes, Assemble adds up the pieces and copies them into a buffer that Allocate has
 * just made, and the time stamp is set last. The H.264 and H.265 classes share MakeFrame, which
 * first rewrites the units into m_Units. In the NAL and MPEG classes Reset makes the stored header
 * due again without discarding it.
 */
#include "engine/io/frame_constructors.h"

#include "engine/params/media_utils.h"
#include "hevcformat/byte_order.h"
#include "hevcformat/hvcc.h"

#include <cstring>
#include <new>

namespace {

constexpr REFERENCE_TIME kNoTime = -10000000;
constexpr mfxU16 kVc1Advanced = MFX_PROFILE_VC1_ADVANCED;

bool StartsWithBdu(const BYTE* p, int length)
{
    if (length < 4 || p[0] != 0 || p[1] != 0 || p[2] != 1) {
        return false;
    }
    const BYTE type = p[3];
    return type == 0x0A || (type >= 0x0C && type <= 0x0F) || (type >= 0x1B && type <= 0x1F);
}

struct Piece {
    const BYTE* data;
    size_t length;
};

// Copies the pieces one behind the other into the bitstream's new buffer.
bool Assemble(mfxBitstream* pBS, std::initializer_list<Piece> pieces, bool (*allocate)(mfxBitstream*, size_t))
{
    size_t size = 0;
    for (const Piece& piece : pieces) {
        size += piece.length;
    }
    // The old buffer is released before the copy, so no piece may point into pBS->Data. The
    // function is passed in because Allocate is a protected member, out of reach of a free
    // function.
    if (!allocate(pBS, size)) {
        return false;
    }
    size_t at = 0;
    for (const Piece& piece : pieces) {
        if (piece.length) {
            memcpy(pBS->Data + at, piece.data, piece.length);
            at += piece.length;
        }
    }
    return true;
}

}  // namespace

const BYTE g_DummySei[22] = {0x00, 0x00, 0x01, 0x4E, 0x05, 0x10, 0x44, 0x75, 0x6D, 0x6D, 0x79,
                             0x47, 0x75, 0x69, 0x64, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};

// Data must come from new[], as Allocate makes it. The time stamp and flags stay as they are.
void FreeConstructedBitstream(mfxBitstream* bs)
{
    if (bs) {
        delete[] bs->Data;
        bs->Data = nullptr;
        bs->DataOffset = bs->DataLength = bs->MaxLength = 0;
    }
}

bool IsSequenceStart(int streamType, BYTE headerByte)
{
    switch (streamType) {
    // The mask drops the lowest bit, which belongs to the layer id: 0x40 is type 32 shifted left
    // by one, so 0x40 and 0x41 both match.
    case CMPEGFrameConstructor::STREAM_H265: return (headerByte & 0xFE) == 0x40;
    case CMPEGFrameConstructor::STREAM_H264: return (headerByte & 0x1F) == 7;
    default: return headerByte == 0xB3;
    }
}

// ---- base ----

CFrameConstructor::CFrameConstructor()
    : m_pPending(new (std::nothrow) BYTE[kPendingCapacity]),
      m_nPendingCapacity(m_pPending ? kPendingCapacity : 0)
{}

CFrameConstructor::~CFrameConstructor() = default;

void CFrameConstructor::Reset()
{
    ClearPendingHeader();
}

mfxStatus CFrameConstructor::GetSequenceHeader(mfxBitstream*)
{
    return MFX_ERR_UNSUPPORTED;
}

void CFrameConstructor::SaveSequenceHeader(const mfxBitstream* pBS)
{
    // The offset is compared before it is subtracted, so the unsigned difference cannot wrap. A
    // header that fits replaces the pending one rather than being added to it. When the
    // constructor got no memory the capacity is 0 and no header with data fits.
    if (pBS && pBS->Data && pBS->DataLength <= static_cast<mfxU32>(m_nPendingCapacity) &&
        pBS->DataOffset <= pBS->MaxLength && pBS->DataLength <= pBS->MaxLength - pBS->DataOffset) {
        memcpy(m_pPending.get(), pBS->Data + pBS->DataOffset, pBS->DataLength);
        m_nPendingLength = static_cast<int>(pBS->DataLength);
    }
}

bool CFrameConstructor::EnlargePending(int capacity)
{
    if (capacity <= m_nPendingCapacity) {
        return true;
    }
    std::unique_ptr<BYTE[]> bigger(new (std::nothrow) BYTE[capacity]);
    if (!bigger) {
        return false;
    }
    memcpy(bigger.get(), m_pPending.get(), m_nPendingLength);
    m_pPending = std::move(bigger);
    m_nPendingCapacity = capacity;
    return true;
}

// Hands out a pointer into the sample's own buffer, not a copy, so it is good only while the
// caller holds the sample. pBS is just tested for null; a refusal leaves its previous buffer
// alone.
mfxStatus CFrameConstructor::GetSampleData(IMediaSample* pSample, mfxBitstream* pBS, BYTE** ppData,
                                           int* pLength)
{
    if (!pSample || !pBS) {
        return MFX_ERR_NULL_PTR;
    }
    const LONG length = pSample->GetActualDataLength();
    if (length == 0) {
        return MFX_ERR_MORE_DATA;
    }
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)) || !data) {
        return MFX_ERR_NULL_PTR;
    }
    if (length < 0 || length > pSample->GetSize()) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;  // data that its own buffer cannot hold
    }
    *ppData = data;
    *pLength = static_cast<int>(length);
    return MFX_ERR_NONE;
}

bool CFrameConstructor::Allocate(mfxBitstream* pBS, size_t size)
{
    FreeConstructedBitstream(pBS);
    if (size > 0xFFFFFFFFu) {
        return false;
    }
    // One byte is allocated for size 0, so that Data is non-null after success while MaxLength
    // still says 0.
    pBS->Data = new (std::nothrow) mfxU8[size ? size : 1];
    if (!pBS->Data) {
        return false;
    }
    pBS->DataLength = pBS->MaxLength = static_cast<mfxU32>(size);
    return true;
}

mfxU64 CFrameConstructor::SampleTime(IMediaSample* pSample)
{
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(pSample->GetTime(&start, &stop))) {
        return static_cast<mfxU64>(-1);
    }
    // A start that happens to equal kNoTime is moved by one unit, -10000000 to -9999999, so the
    // conversion is never given that marker for a sample that has a time.
    return static_cast<mfxU64>(ReferenceTimeToMfxTime(start == kNoTime ? kNoTime + 1 : start));
}

mfxStatus CFrameConstructor::ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS)
{
    BYTE* data;
    int length;
    mfxStatus sts = GetSampleData(pSample, pBS, &data, &length);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    // The pending header is cleared only after success, so after a refused sample or a failed
    // allocation it is still there for the next one.
    if (!Assemble(pBS, {{m_pPending.get(), size_t(m_nPendingLength)}, {data, size_t(length)}}, Allocate)) {
        return MFX_ERR_NULL_PTR;
    }
    pBS->TimeStamp = SampleTime(pSample);
    ClearPendingHeader();
    return MFX_ERR_NONE;
}

// ---- VC-1 ----

mfxStatus CVC1FrameConstructor::WriteVC1SequenceLayer(BYTE* pDst, int dstSize, const BYTE* pData,
                                                      int length) const
{
    if (!pDst || !pData || !m_pVideoParam) {
        return MFX_ERR_NULL_PTR;
    }
    if (length < 0 || dstSize < length || dstSize - length < 20) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    // The move must come before the tag and the length: in place, they would overwrite the first 8
    // bytes of the data. With 4 bytes of data, these go to offset 8, CropH to 12, CropW to 16 and
    // the zeros to 20, 24 bytes in all.
    memmove(pDst + 8, pData, length);  // the data may already lie in the destination
    const BYTE tag[4] = {0x00, 0x00, 0x00, 0xC5};
    memcpy(pDst, tag, 4);
    WriteUInt32LE(pDst + 4, static_cast<uint32_t>(length));
    WriteUInt32LE(pDst + 8 + length, m_pVideoParam->mfx.FrameInfo.CropH);
    WriteUInt32LE(pDst + 12 + length, m_pVideoParam->mfx.FrameInfo.CropW);
    WriteUInt32LE(pDst + 16 + length, 0);
    return MFX_ERR_NONE;
}

mfxStatus CVC1FrameConstructor::ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS)
{
    if (!pSample || !m_pVideoParam) {
        return MFX_ERR_NULL_PTR;
    }
    const bool advanced = m_pVideoParam->mfx.CodecProfile == kVc1Advanced;
    if (!pBS) {
        if (advanced) {
            return MFX_ERR_NONE;
        }
        // The sample itself becomes the sequence layer.
        const LONG length = pSample->GetActualDataLength();
        BYTE* data = nullptr;
        if (FAILED(pSample->GetPointer(&data)) || !data) {
            return MFX_ERR_NULL_PTR;
        }
        const LONG size = pSample->GetSize();
        if (length < 0 || length > size || size - length < 20) {
            return MFX_ERR_MORE_DATA;
        }
        const mfxStatus sts = WriteVC1SequenceLayer(data, size, data, length);
        if (sts == MFX_ERR_NONE) {
            // The sample now counts the 20 added bytes; another call on it would wrap the layer
            // once more.
            pSample->SetActualDataLength(length + 20);
        }
        return sts;
    }
    BYTE* data;
    int length;
    mfxStatus sts = GetSampleData(pSample, pBS, &data, &length);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    const Piece pending{m_pPending.get(), size_t(m_nPendingLength)};
    bool made;
    if (advanced) {
        static const BYTE kFrameStart[4] = {0x00, 0x00, 0x01, 0x0D};
        const size_t prefix = StartsWithBdu(data, length) ? 0 : 4;
        made = Assemble(pBS, {pending, {kFrameStart, prefix}, {data, size_t(length)}}, Allocate);
    } else {
        // Simple and main profile frames get 8 bytes in front: the length, little-endian, and 4
        // bytes left 0. 300 bytes of data give 2C 01 00 00 00 00 00 00.
        BYTE lengths[8] = {};
        WriteUInt32LE(lengths, static_cast<uint32_t>(length));
        made = Assemble(pBS, {pending, {lengths, 8}, {data, size_t(length)}}, Allocate);
    }
    if (!made) {
        return MFX_ERR_NULL_PTR;
    }
    pBS->TimeStamp = SampleTime(pSample);
    ClearPendingHeader();
    return MFX_ERR_NONE;
}

// ---- H.264 and H.265 ----

void CNalFrameConstructor::Reset()
{
    m_bInsertHeaders = TRUE;
    ClearPendingHeader();
}

void CNalFrameConstructor::SetStoredHeader(const BYTE* data, int length)
{
    // m_StoredHeader is a view of m_StoredHeaderData and owns nothing, so both change together and
    // FreeConstructedBitstream must never get it. Emptying it first leaves no stale pointer when
    // the input is empty or the copy fails.
    m_StoredHeader = mfxBitstream{};
    if (data && length > 0 && SUCCEEDED(m_StoredHeaderData.SetData(data, length))) {
        m_StoredHeader.Data = m_StoredHeaderData.GetData();
        m_StoredHeader.DataLength = m_StoredHeader.MaxLength = static_cast<mfxU32>(length);
    } else {
        m_StoredHeaderData.Reset();
    }
}

namespace {

// Collects the sample's units behind 4-byte start codes, noting the parameter sets; the walk of a sample
// whose lengths pass its end fails with MFX_ERR_UNSUPPORTED.
template <class Unit>
mfxStatus CollectUnits(CNalIterator& it, CBuffer& units, const BYTE* data, int length, int nalLengthSize,
                       Unit unit)
{
    static const BYTE kStartCode[4] = {0, 0, 0, 1};
    units.Reset();
    it.Init(data, length, nalLengthSize);
    while (it.Next()) {
        if (!unit(it)) {
            continue;
        }
        if (FAILED(units.Append(kStartCode, 4)) ||
            FAILED(units.Append(it.GetPayload(), it.GetPayloadLength()))) {
            return MFX_ERR_MEMORY_ALLOC;
        }
    }
    return it.IsMalformed() ? MFX_ERR_UNSUPPORTED : MFX_ERR_NONE;
}

mfxU64 NonNegativeSampleTime(IMediaSample* pSample)
{
    // Unlike SampleTime, a missing or negative start becomes 0, never -1.
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(pSample->GetTime(&start, &stop)) || start < 0) {
        start = 0;
    }
    return static_cast<mfxU64>(ReferenceTimeToMfxTime(start));
}

}  // namespace

mfxStatus CNalFrameConstructor::MakeFrame(IMediaSample* pSample, mfxBitstream* pBS, bool h265)
{
    BYTE* data;
    int length;
    mfxStatus sts = GetSampleData(pSample, pBS, &data, &length);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    if (!h265 && m_nNalLengthSize == 0) {
        // The detected size is kept in the member, so later samples skip the detection; after a 0
        // it is tried again on the next sample.
        m_nNalLengthSize = DetectNalLengthSize(data, length);
        if (m_nNalLengthSize == 0) {
            return MFX_ERR_UNSUPPORTED;
        }
    }
    // The parameter sets that a sample must hold for the stored header to be needed no more: H.265 VPS, SPS
    // and PPS (32 to 34), H.264 SPS and PPS (7, 8).
    unsigned seen = 0;
    const unsigned all = h265 ? 7u : 3u;
    sts = CollectUnits(m_NalIterator, m_Units, data, length, m_nNalLengthSize, [&](const CNalIterator& it) {
        const int type = h265 ? it.GetH265Type() : it.GetH264Type();
        const int first = h265 ? 32 : 7;
        if (type >= first && type < first + (h265 ? 3 : 2)) {
            // One bit per kind of parameter set, in whatever order they come: H.265 type 33 sets
            // bit 1, and types 32, 33 and 34 together make 7. H.264 types 7 and 8 make 3.
            seen |= 1u << (type - first);
        }
        return !(h265 && type == 35);  // access-unit delimiters are dropped
    });
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    // The sets must all come in one sample, since seen starts at 0 on each call. The switch is
    // made before the stored header is chosen, so this very sample already goes out without it,
    // and it holds until Reset.
    if (m_bInsertHeaders && seen == all) {
        m_bInsertHeaders = FALSE;
    }
    const Piece stored{m_StoredHeader.Data, m_bInsertHeaders ? size_t(m_StoredHeader.DataLength) : 0};
    if (!Assemble(pBS,
                  {stored,
                   {m_pPending.get(), size_t(m_nPendingLength)},
                   {m_Units.GetData(), size_t(m_Units.GetSize())}},
                  Allocate)) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    pBS->TimeStamp = NonNegativeSampleTime(pSample);
    return MFX_ERR_NONE;
}

CAVCFrameConstructor::CAVCFrameConstructor() : CNalFrameConstructor(2) {}

CAVCFrameConstructor::CAVCFrameConstructor(const BYTE* header, int length, const GUID* formatType)
    : CNalFrameConstructor(0), m_pHeader(new (std::nothrow) AVCSequenceHeader(header, length, formatType))
{
    ApplySequenceHeader();
}

void CAVCFrameConstructor::ApplySequenceHeader()
{
    // With no header object the size stays 0 and MakeFrame detects it from the first sample.
    if (!m_pHeader) {
        return;
    }
    m_nNalLengthSize = m_pHeader->GetNalLengthSize();
    if (m_pHeader->GetOutputLength() > 0) {
        SetStoredHeader(m_pHeader->GetOutput(), m_pHeader->GetOutputLength());
    }
}

mfxStatus CAVCFrameConstructor::ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS)
{
    return MakeFrame(pSample, pBS, false);
}

CHEVCFrameConstructor::CHEVCFrameConstructor(const BYTE* hvcC, int length) : CNalFrameConstructor(4)
{
    SetHvcC(hvcC, length);
}

mfxStatus CHEVCFrameConstructor::SetHvcC(const BYTE* data, int length)
{
    HvcCInfo info;
    if (!data || length <= 0 || FAILED(info.ParseHvcC(data, data + length))) {
        return MFX_ERR_NOT_FOUND;
    }
    // Reached only after a successful parse, so a bad record changes nothing. m_bInsertHeaders is
    // not touched: once a sample has switched the insertion off, the new header enters frames only
    // after Reset.
    m_nNalLengthSize = info.nalLengthSize;
    SetStoredHeader(info.nalUnits.GetData(), info.nalUnits.GetSize());
    return MFX_ERR_NONE;
}

mfxStatus CHEVCFrameConstructor::ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS)
{
    return MakeFrame(pSample, pBS, true);
}

namespace {

mfxStatus CopyHeader(mfxBitstream* pBS, const BYTE* data, int length, bool (*allocate)(mfxBitstream*, size_t))
{
    if (!pBS) {
        return MFX_ERR_NULL_PTR;
    }
    if (!data || length <= 0) {
        return MFX_ERR_MORE_DATA;
    }
    return Assemble(pBS, {{data, size_t(length)}}, allocate) ? MFX_ERR_NONE : MFX_ERR_MEMORY_ALLOC;
}

}  // namespace

mfxStatus CHEVCFrameConstructor::GetSequenceHeader(mfxBitstream* pBS)
{
    return CopyHeader(pBS, m_StoredHeader.Data, static_cast<int>(m_StoredHeader.DataLength), Allocate);
}

mfxStatus CHEVCFrameConstructor::AppendDummySei(mfxBitstream* pBS)
{
    if (!pBS) {
        return MFX_ERR_NULL_PTR;
    }
    size_t length = 0;
    if (pBS->Data && pBS->DataOffset <= pBS->MaxLength) {
        length = std::min<size_t>(pBS->DataLength, pBS->MaxLength - pBS->DataOffset);
    }
    // The bytes must be taken out of pBS first, because Allocate deletes whatever Data points to.
    // A bitstream with 100 bytes becomes one with 122 at offset 0. When the allocation fails the
    // old bytes are gone and the bitstream is empty.
    std::unique_ptr<BYTE[]> old(pBS->Data);  // released once its bytes are copied
    const BYTE* from = old ? old.get() + pBS->DataOffset : nullptr;
    pBS->Data = nullptr;
    pBS->DataOffset = pBS->DataLength = pBS->MaxLength = 0;
    if (!Assemble(pBS, {{from, length}, {g_DummySei, sizeof(g_DummySei)}}, Allocate)) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    return MFX_ERR_NONE;
}

// ---- MPEG ----

CMPEGFrameConstructor::CMPEGFrameConstructor(int streamType, const BYTE* header, int length)
    : m_nStreamType(streamType)
{
    if (header && length > 0 && SUCCEEDED(m_StoredHeader.SetData(header, length))) {
        // The pending buffer must hold the whole header, as ConstructFrame copies it there; if
        // growing fails, the size test there leaves the header out.
        EnlargePending(length);
    }
}

void CMPEGFrameConstructor::Reset()
{
    m_bFirstFrame = TRUE;
    ClearPendingHeader();
}

mfxStatus CMPEGFrameConstructor::GetSequenceHeader(mfxBitstream* pBS)
{
    return CopyHeader(pBS, m_StoredHeader.GetData(), m_StoredHeader.GetSize(), Allocate);
}

mfxStatus CMPEGFrameConstructor::ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS)
{
    BYTE* data;
    int length;
    mfxStatus sts = GetSampleData(pSample, pBS, &data, &length);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    if (m_bFirstFrame) {
        // Cleared only once a sample with data has arrived. A later allocation failure does not
        // lose the header, which then waits in the pending buffer.
        m_bFirstFrame = FALSE;
        CNalIterator it;
        it.Init(data, length, 0);
        // Next succeeds only with a byte behind the start code, so the first payload byte exists.
        // An MPEG-2 sample starting 00 00 01 B3 needs no header; one starting 00 00 01 00 gets the
        // stored one.
        const bool startsSequence = it.Next() && IsSequenceStart(m_nStreamType, it.GetPayload()[0]);
        const int stored = m_StoredHeader.GetSize();
        if (!startsSequence && stored > 0 && stored <= m_nPendingCapacity) {
            memcpy(m_pPending.get(), m_StoredHeader.GetData(), stored);
            m_nPendingLength = stored;
        }
    }
    return CFrameConstructor::ConstructFrame(pSample, pBS);
}
