// The H.265 parameter-set parser: finds the VPS, SPS and PPS in Annex B data, keeps the last unit of each
// kind and condenses them into a PictureInfo. The configuration-record writer uses one per record; the
// incremental Parse, the media type and the slice classification complete the family. An object is used by
// one thread.
#pragma once

#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>

#include "common/buffer/buffer.h"
#include "hevcformat/parameter_sets.h"
#include "hevcformat/picture_info.h"

class CMediaType;

// Results of the slice and access-unit classification.
enum : int {
    FRAME_TYPE_I = 1,  // I slice or IDR picture
    FRAME_TYPE_P = 2,
    FRAME_TYPE_B = 3,  // also any slice segment but the first of a picture
    FRAME_TYPE_UNKNOWN = 6,
};

class CMiniParser {
public:
    CMiniParser() = default;
    CMiniParser(const CMiniParser&) = delete;
    CMiniParser& operator=(const CMiniParser&) = delete;
    virtual ~CMiniParser() = default;

    // Feeds stream data: 0 when this call completed the parameter sets, 1 otherwise, or a buffer failure.
    virtual HRESULT Parse(const BYTE* data, int length) = 0;
    virtual HRESULT GetMediaType(CMediaType* pMediaType) = 0;

    // DirectShow video headers from the picture information.
    void FillBitmapInfoHeader(BITMAPINFOHEADER* pHeader) const;
    void FillVideoInfoHeader(VIDEOINFOHEADER* pHeader);
    void FillVideoInfoHeader2(VIDEOINFOHEADER2* pHeader);

    const PictureInfo& GetInfo() const { return m_Info; }
    LONGLONG GetAvgTimePerFrame() const { return m_AvgTimePerFrame; }
    const CBuffer& GetParameterSets() const { return m_ParameterSets; }

protected:
    enum : int { STATE_SEARCHING = 0, STATE_DONE = 1 };
    int m_State = STATE_SEARCHING;
    PictureInfo m_Info = {};
    LONGLONG m_AvgTimePerFrame = 0;  // 100-ns units, from the last video header filled
    CBuffer m_ParameterSets;         // as Annex B bytes
};

class CMiniParserH265 : public CMiniParser, public CBuffer {
public:
    CMiniParserH265();
    ~CMiniParserH265() override;

    // 0 once a VPS, an SPS and a PPS have all been parsed (out is then filled), 2 when the data ends first,
    // E_OUTOFMEMORY when a table cannot be allocated.
    HRESULT ParseParameterSets(PictureInfo* out, const BYTE* data, int length);

    HRESULT Parse(const BYTE* data, int length) override;
    HRESULT GetMediaType(CMediaType* pMediaType) override;
    // Parse then starts from a copy of these Annex B parameter sets.
    HRESULT SetParameterSets(const CBuffer* pParameterSets);

    // One RBSP each, given without its NAL header. S_OK, S_FALSE when a count does not fit the record (which
    // then keeps the previous unit), or E_OUTOFMEMORY.
    HRESULT ParseVps(const BYTE* data, int length);
    HRESULT ParseSps(const BYTE* data, int length);
    HRESULT ParsePps(const BYTE* data, int length);

    // FRAME_TYPE_* of one NAL unit (with its header), of an Annex B access unit, and whether a unit starts a
    // picture (1), does not (0), or cannot tell (FRAME_TYPE_UNKNOWN).
    int GetSliceFrameType(const BYTE* unit, int length) const;
    int GetAccessUnitFrameType(const BYTE* data, int length) const;
    int IsFirstSliceInPicture(const BYTE* unit, int length) const;

    // Fills the picture information from the three records; 0.
    int GetPictureInfo(PictureInfo* out) const;

    const hevc::VideoParameterSet& Vps() const { return m_Vps; }
    const hevc::SequenceParameterSet& Sps() const { return m_Sps; }
    const hevc::PictureParameterSet& Pps() const { return m_Pps; }

private:
    // The start of a slice segment header; false when the unit is not a slice segment.
    bool ParseSliceStart(const BYTE* unit, int length, hevc::SliceHeaderStart& header) const;

    hevc::VideoParameterSet m_Vps = {};  // vps_video_parameter_set_id 16 until a VPS is parsed
    hevc::SequenceParameterSet m_Sps = {};
    hevc::PictureParameterSet m_Pps = {};
};
