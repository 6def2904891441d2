// The codec configuration behind the video header of a compressed media type: where it lies in the format
// block, and the conversion of an H.265 media type between the five stream forms of eHEVCSTREAMKIND. Any
// thread, one media type at a time.
#pragma once

#include <windows.h>

#include <dshow.h>

#include "hevcformat/hvcc.h"

class CMediaType;

// 1 FORMAT_VideoInfo, 2 FORMAT_VideoInfo2, 3 FORMAT_MPEG2Video, 0 otherwise.
int GetVideoFormatKind(const GUID* pFormatType);

// The sequence header of the format block: behind a VIDEOINFOHEADER or VIDEOINFOHEADER2 (biSize - 40 bytes;
// none for a biSize below 40), or MPEG2VIDEOINFO's dwSequenceHeader. VFW_E_TYPE_NOT_ACCEPTED for a block
// below its minimum size, VFW_E_INVALID_MEDIA_TYPE for another format type (both outputs cleared) and for a
// header that passes the block's end.
HRESULT GetSequenceHeader(const AM_MEDIA_TYPE* pType, BYTE** ppHeader, DWORD* pLength);

// As GetSequenceHeader; for an "ISOMEDIATYPE" avc1, hvc1, HVC1, hev1 or HEV1 subtype whose header holds the
// record's box, the box's payload.
HRESULT GetCodecConfigRecord(const AM_MEDIA_TYPE* pType, BYTE** ppRecord, DWORD* pLength);

// Turns an H.265 media type into the given stream form: subtype, biCompression and the configuration behind a
// VIDEOINFOHEADER. The type changes only in the last step, apart from becoming FORMAT_VideoInfo.
HRESULT ConvertHevcMediaType(CMediaType* pType, eHEVCSTREAMKIND kind);
