#include "hevcformat/mini_parser.h"

#include <memory>
#include <new>

#include "hevcformat/nal_units.h"
#include "hevcformat/parameter_set_syntax.h"

using namespace hevc;

namespace {

constexpr int SEEN_VPS = 1, SEEN_SPS = 2, SEEN_PPS = 4, SEEN_ALL = 7;
constexpr uint8_t NO_VPS = 16;

// Parses one RBSP into a fresh record and takes it only when the parse succeeds, so that a unit whose counts
// do not fit leaves the record of the previous unit of its kind.
template <typename Record, typename Parser>
HRESULT ParseInto(Record& record, const BYTE* data, size_t length, Parser parse)
{
    std::unique_ptr<Record> fresh(new (std::nothrow) Record());
    if (!fresh)
        return E_OUTOFMEMORY;
    CBitReader reader(data, length);
    switch (parse(reader, *fresh)) {
    case ParseResult::PARSED: record = std::move(*fresh); return S_OK;
    case ParseResult::REJECTED: return S_FALSE;
    case ParseResult::OUT_OF_MEMORY: break;
    }
    return E_OUTOFMEMORY;
}

}  // namespace

CMiniParserH265::CMiniParserH265()
{
    m_Vps.vps_video_parameter_set_id = NO_VPS;
}

CMiniParserH265::~CMiniParserH265()
{
    m_Vps.hrd.reset();
    m_Vps.vps_video_parameter_set_id = NO_VPS;
}

HRESULT CMiniParserH265::ParseVps(const BYTE* data, int length)
{
    return ParseInto(m_Vps, data, length > 0 ? length : 0, ParseVideoParameterSet);
}

HRESULT CMiniParserH265::ParseSps(const BYTE* data, int length)
{
    return ParseInto(m_Sps, data, length > 0 ? length : 0, ParseSequenceParameterSet);
}

HRESULT CMiniParserH265::ParsePps(const BYTE* data, int length)
{
    return ParseInto(m_Pps, data, length > 0 ? length : 0, ParsePictureParameterSet);
}

HRESULT CMiniParserH265::ParseParameterSets(PictureInfo* out, const BYTE* data, int length)
{
    if (!data || length <= 0)
        return 2;
    const BYTE* const end = data + length;
    const BYTE* p = data;
    int seen = 0;
    for (;;) {
        const BYTE* unit = FindStartCode(p, static_cast<int>(end - p));
        if (!unit || end - (unit - 3) <= 8)
            return 2;
        const int type = NalUnitType(unit);
        if (type == NAL_VPS || type == NAL_SPS || type == NAL_PPS) {
            const BYTE* next = nullptr;
            // The unit ends before the next start code, so that a unit cut short reads as zeros.
            const BYTE* unitEnd = FindUnitEnd(unit + 1, end, &next);
            if (!next && type != NAL_PPS)
                return 2;  // a VPS or SPS must be followed by another unit to count as complete
            HRESULT hr = S_OK;
            const BYTE* payload = unit + 2;
            const size_t payloadLength = unitEnd > payload ? static_cast<size_t>(unitEnd - payload) : 0;
            switch (type) {
            case NAL_VPS:
                hr = ParseInto(m_Vps, payload, payloadLength, ParseVideoParameterSet);
                if (hr == S_OK)
                    seen |= SEEN_VPS;
                break;
            case NAL_SPS:
                hr = ParseInto(m_Sps, payload, payloadLength, ParseSequenceParameterSet);
                if (hr == S_OK)
                    seen |= SEEN_SPS;
                break;
            default:
                hr = ParseInto(m_Pps, payload, payloadLength, ParsePictureParameterSet);
                if (hr == S_OK)
                    seen |= SEEN_PPS;
                break;
            }
            if (FAILED(hr))
                return hr;
            p = next ? StartCodeBegin(next, unit + 2) : end;
        } else {
            p = unit + 2;
        }
        if (seen == SEEN_ALL) {
            if (out)
                GetPictureInfo(out);
            return 0;
        }
    }
}

HRESULT CMiniParserH265::SetParameterSets(const CBuffer* pParameterSets)
{
    if (!pParameterSets)
        return E_POINTER;
    return m_ParameterSets.SetData(pParameterSets->GetData(), pParameterSets->GetSize());
}

HRESULT CMiniParserH265::Parse(const BYTE* data, int length)
{
    if (m_State == STATE_DONE)
        return 1;
    if (m_ParameterSets.GetSize() > 0 &&
        ParseParameterSets(&m_Info, m_ParameterSets.GetData(), m_ParameterSets.GetSize()) == 0) {
        m_State = STATE_DONE;
        return 0;
    }

    // The bytes kept from the last call go in front of the new ones.
    CBuffer joined;
    if (FAILED(joined.Append(GetData(), GetSize())) || (length > 0 && FAILED(joined.Append(data, length))))
        return E_OUTOFMEMORY;
    const BYTE* const begin = joined.GetData();
    const BYTE* const end = begin + joined.GetSize();

    const BYTE* p = begin;
    while (end - p > 4) {
        const BYTE* unit = FindStartCode(p, static_cast<int>(end - p));
        if (!unit)
            break;
        if (unit[0] == 0x40 || unit[0] == 0x41) {
            const BYTE* start = StartCodeBegin(unit, begin);
            const HRESULT result = ParseParameterSets(&m_Info, start, static_cast<int>(end - start));
            if (result == 0) {
                m_State = STATE_DONE;
                // Keep the VPS and the two units behind it, up to the third start code after the VPS.
                const BYTE* stop = unit;
                for (int i = 0; i < 3 && stop; ++i) {
                    const BYTE* next = nullptr;
                    FindUnitEnd(stop, end, &next);
                    stop = next;
                }
                const BYTE* keptEnd = stop ? StartCodeBegin(stop, begin) : end;
                return m_ParameterSets.SetData(start, static_cast<int>(keptEnd - start));
            }
            // That search went through every unit behind this VPS and found the data ending first; a
            // later VPS would see only some of the same units, so searching again from each would take
            // time that grows with the square of the data.
            if (result == 2)
                break;
        }
        p = unit + 1;
    }

    // A start code may be cut by the end of this call's data.
    const int kept = joined.GetSize() < 3 ? joined.GetSize() : 3;
    if (FAILED(SetData(end - kept, kept)))
        return E_OUTOFMEMORY;
    return 1;
}
