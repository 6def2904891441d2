// The fixed records that the engines exchange and store: the encoder parameter record and the statistics
// record of the control face, and the 64-byte H.265 settings block (the registry value, the persisted stream
// and the header cache's key). Their layouts cross interfaces, so they are fixed. Plain data; any thread.
#pragma once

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
