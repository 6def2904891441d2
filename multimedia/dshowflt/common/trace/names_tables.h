// The code-name tables behind the name functions.
#pragma once

#include "common/trace/names.h"

extern const CODE_NAME* const g_HResultNames;
extern const int g_nHResultNames;
extern const CODE_NAME* const g_WinsockNames;
extern const int g_nWinsockNames;
extern const CODE_NAME* const g_EventCodeNames;
extern const int g_nEventCodeNames;
extern const CODE_NAME* const g_WindowMessageNames;
extern const int g_nWindowMessageNames;
