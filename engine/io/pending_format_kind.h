// The kind of a video format block, by its format type.
// TODO(resample): replace with the stream-format library's own once it is merged.
#pragma once

#include <windows.h>

#include <dshow.h>

// 1 for FORMAT_VideoInfo, 2 for FORMAT_VideoInfo2, 3 for FORMAT_MPEG2Video, 0 otherwise (and for null).
inline int GetVideoFormatKind(const GUID* formatType)
{
    if (!formatType) {
        return 0;
    }
    if (IsEqualGUID(*formatType, FORMAT_VideoInfo)) {
        return 1;
    }
    if (IsEqualGUID(*formatType, FORMAT_VideoInfo2)) {
        return 2;
    }
    return IsEqualGUID(*formatType, FORMAT_MPEG2Video) ? 3 : 0;
}
