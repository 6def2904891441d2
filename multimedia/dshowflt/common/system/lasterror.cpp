#include "common/system/lasterror.h"

#include "common/system/os.h"

HRESULT HResultFromLastError()
{
    return HResultFromWin32(static_cast<LONG>(OsGetLastError()));
}
