// Media-type comparison and video header helpers: the format-aware equality behind CMediaType, the partial
// match, conversions of VIDEOINFOHEADER2 and MPEG2VIDEOINFO blocks to VIDEOINFOHEADER and back, and small
// readers and writers of video formats. Every reader tests the format type and the block's size before it
// reads. Any thread, one type at a time.
#pragma once

#include <windows.h>

#include <dshow.h>

#include "common/media/videolayout.h"

class CMediaType;

// Frame time wherever one is missing or zero: about 30 frames per second.
constexpr LONGLONG DEFAULT_AVG_TIME_PER_FRAME = 333333;

// The equality of CMediaType::operator==.
BOOL MediaTypesEqual(const AM_MEDIA_TYPE* pA, const AM_MEDIA_TYPE* pB);
// The match of CMediaType::MatchesPartial.
BOOL MediaTypeMatchesPartial(const AM_MEDIA_TYPE* pType, const AM_MEDIA_TYPE* pPartial);

// Whether two video types describe the same picture: aspect, bitmap header, frame time and rectangles.
BOOL CompareVideoFormats(const AM_MEDIA_TYPE* pA, const AM_MEDIA_TYPE* pB);

// In place: the type's block becomes a VIDEOINFOHEADER; with scaleAspect the picture is resized to its
// aspect.
HRESULT ConvertToVideoInfo(AM_MEDIA_TYPE* pType, BOOL scaleAspect);
// The same into a copy held by the destination; the source is untouched.
HRESULT CopyAsVideoInfo(const AM_MEDIA_TYPE* pSource, CMediaType* pDestination, BOOL scaleAspect);
// In place: a VIDEOINFOHEADER or grey block becomes a VIDEOINFOHEADER2.
HRESULT ConvertToVideoInfo2(AM_MEDIA_TYPE* pType);

// The header conversions behind the block conversions: rectangles, bit rates, frame time and bitmap header;
// with scaleAspect the picture is resized to its aspect (and the rectangles cleared). The palette or extra
// bytes that follow a header are the caller's.
void ConvertVideoInfo2Header(const VIDEOINFOHEADER2& in, VIDEOINFOHEADER* out, BOOL scaleAspect);
void ConvertVideoInfoHeader(const VIDEOINFOHEADER& in, VIDEOINFOHEADER2* out);

// Width and height with their signs, and the picture aspect.
HRESULT GetVideoSizeAndAspect(const AM_MEDIA_TYPE* pType, int* pWidth, int* pHeight, int* pAspectX,
                              int* pAspectY);
// TRUE when either rectangle is set and is not the full frame.
BOOL GetVideoRects(const AM_MEDIA_TYPE* pType, RECT* pSource, RECT* pTarget);
LONGLONG GetAvgTimePerFrame(const AM_MEDIA_TYPE* pType);
// Frames per second; infinity for a frame time of 0.
double GetFrameRate(const AM_MEDIA_TYPE* pType);

// Black in the type's format over the sample's actual data.
HRESULT FillSampleBlack(const AM_MEDIA_TYPE* pType, IMediaSample* pSample);
HRESULT FillBufferBlack(const AM_MEDIA_TYPE* pType, BYTE* pBuffer, LONG length);

// 0 for a FOURCC subtype, 1 for an "ISOMEDIATYPE" one, 2 otherwise.
int GetSubtypeGuidKind(const GUID& guid);
BOOL HasSquarePixels(const AM_MEDIA_TYPE* pType);
