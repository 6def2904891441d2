// The control faces that both host engines expose, and the fixed records they exchange: the encoder
// parameter record, the statistics record and the 64-byte H.265 settings block. The records cross
// interfaces and are stored, so their layouts are fixed. Any thread may call the faces; the hosts serialise
// them with their own locks.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <mfxvideo++.h>

#include <cstdint>

struct VideoEncoderParams {
    uint32_t Profile;
    uint32_t Level;
    uint32_t GopPicSize;
    uint32_t GopRefDist;
    uint32_t NumSlice;
    uint32_t BufferSizeInKB;
    uint32_t PicStruct;
    uint32_t CropW;
    uint32_t CropH;
    uint32_t FrameRateConversion;
    uint32_t FrameRateExtN;
    uint32_t FrameRateExtD;
    uint32_t Reserved12[5];
    uint32_t RateControlMethod;
    uint32_t TargetKbps;
    uint32_t QPI;
    uint32_t Preset;
    uint32_t TargetUsage;
    uint32_t Impl;
    uint32_t Reserved23[4];
    uint32_t CAVLC;
};
static_assert(sizeof(VideoEncoderParams) == 28 * 4);

struct VideoEncoderStatistics {
    uint32_t Reserved;
    uint32_t Width;
    uint32_t Height;
    uint32_t FrameRateX100;
    uint32_t AspectRatioW;
    uint32_t AspectRatioH;
    uint32_t RealBitrate;
    uint32_t FramesEncoded;
    uint32_t TargetBitrate;
    uint32_t FramesSubmitted;
};
static_assert(sizeof(VideoEncoderStatistics) == 10 * 4);

enum eH265OUTPUTFORMAT : int32_t {
    H265FORMAT_AUTO = 0,
    H265FORMAT_MAIN_H265 = 1,
    H265FORMAT_MAIN_HVC1 = 2,
};

enum eH265FRAMEINTERVALUNIT : int32_t {
    H265INTERVALUNIT_PFRAME = 0,
    H265INTERVALUNIT_FRAME = 1,
};

// The user's H.265 settings: the registry value, the persisted stream and the header cache's key.
struct H265EncoderSettings {
    uint32_t Reserved0;
    uint32_t Reserved1;
    int32_t QualityFactor;
    int32_t IFrameInterval;
    int32_t PFrameInterval;
    float FrameRate;  // 0 or below: the input's rate
    int32_t EnableRateControl;
    uint32_t BitRate;  // bit/s
    int32_t OutputFormat;
    uint32_t Reserved9;
    uint32_t Reserved10;
    uint32_t Reserved11;
    uint32_t Reserved12;
    uint32_t Reserved13;
    int32_t IFrameIntervalUnit;
    uint32_t Reserved15;
};
static_assert(sizeof(H265EncoderSettings) == 64);

struct IConfigureVideoEncoder : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetParams(const VideoEncoderParams* /*pParams*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetParams(VideoEncoderParams* /*pParams*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetStatistics(VideoEncoderStatistics* pStatistics) = 0;
};

struct IShareMfxSession : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSession(MFXVideoSession** ppSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSessionShared() = 0;
};

struct IExposeMfxMemTypeFlags : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMemTypeFlags(DWORD* pFlags) = 0;
};

struct IAboutProperty : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) = 0;
};

// A marker: the object is a video encoder engine.
struct IVideoEncoderProperty : public IUnknown {};

__CRT_UUID_DECL(IConfigureVideoEncoder, 0x6f3c0a51, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)
__CRT_UUID_DECL(IShareMfxSession, 0x6f3c0a52, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61)
__CRT_UUID_DECL(IExposeMfxMemTypeFlags, 0x6f3c0a53, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)
__CRT_UUID_DECL(IAboutProperty, 0x6f3c0a54, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61)
__CRT_UUID_DECL(IVideoEncoderProperty, 0x6f3c0a55, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)

// The engines' statistics block.
class EncodeStatsCache {
public:
    double GetFrameRate() const { return m_FrameRate; }
    void SetFrameRate(double fps) { m_FrameRate = fps; }
    uint32_t GetFramesEncoded() const { return m_FramesEncoded; }
    void SetFramesEncoded(uint32_t n) { m_FramesEncoded = n; }
    void ClearFramesEncoded() { m_FramesEncoded = 0; }
    uint32_t GetRealBitrate() const { return m_RealBitrate; }
    void SetRealBitrate(uint32_t bitsPerSecond) { m_RealBitrate = bitsPerSecond; }

private:
    double m_FrameRate = 0;
    uint32_t m_FramesEncoded = 0;
    uint32_t m_RealBitrate = 0;
};

// An mfxVideoParam with its own extension list and coding option, which only AVC attaches.
struct MfxEncodeParams : public mfxVideoParam {
    explicit MfxEncodeParams(mfxU32 codecId = 0);
    MfxEncodeParams(const MfxEncodeParams& other);
    MfxEncodeParams& operator=(const MfxEncodeParams& other);
    // Takes the parameters of p, keeping this block's own extension list.
    void Assign(const mfxVideoParam& p);
    // For constant QP, the QPs of p.
    void CopyQuantizers(const mfxVideoParam& p);

    mfxExtBuffer* ExtList[1];
    mfxExtCodingOption CodingOption;
};

// Whether the first coding option attached to p asks for CAVLC.
BOOL IsCavlcOn(const mfxVideoParam* p);
