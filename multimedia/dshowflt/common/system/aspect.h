// Aspect-ratio arithmetic. Numbers are 32-bit signed. Any thread.
#pragma once

#include <windows.h>

// Divides both by their greatest common divisor; nothing when the smaller is 1 or less.
void ReduceRatio(int* pX, int* pY);
// The pixel aspect of a picture of width × height shown at the picture aspect.
void GetPixelAspectRatio(int* pX, int* pY, int width, int height, int pictureX, int pictureY);
// The picture aspect of width × height pixels of the given pixel aspect.
void GetPictureAspectRatio(int* pX, int* pY, int width, int height, int pixelX, int pixelY);
// The size that shows a picture at the aspect of an MPEG-2 aspect_ratio_information (2 to 4) or an MPEG-1
// pel_aspect_ratio (1 to 14) code; other codes leave it unchanged.
void ScaleToAspectCode(int width, int height, int* pWidth, int* pHeight, BOOL mpeg2, int code);
// A code's two numbers: a display aspect (flag 0) for MPEG-2 codes 2 to 4, else a pixel aspect (flag 1).
void GetAspectCodeRatio(int* pFlag, int* pX, int* pY, BOOL mpeg2, int code);
