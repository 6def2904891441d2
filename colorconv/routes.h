// The route search over the conversion route table, without building anything: what
// CColorSpaceConverter::Create would build, and which formats can be reached. Read-only; any thread.
#pragma once

#include <windows.h>

#include "common/media/videoformat.h"

// The route that Create would build: 0 found (second row -1 for a direct route; resize side -1 for none,
// 0 before the first conversion, 1 after it, 2 after the second), 1 none.
int FindRoute(eVIDEOFORMAT source, eVIDEOFORMAT destination, BOOL resize, int* firstRow, int* secondRow,
              int* resizeSide);
BOOL IsSupportedSource(eVIDEOFORMAT format);
BOOL IsResizableFormat(eVIDEOFORMAT format);
// Every format reachable in one or two steps; *count must be at least 29 and becomes the number found.
HRESULT GetReachableFormats(eVIDEOFORMAT format, eVIDEOFORMAT* formats, int* count);
