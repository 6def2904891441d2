#include "platform/mfx/x265/thread_pool.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace x265plugin {

void SizeThreadPool(x265_param& p)
{
    GROUP_AFFINITY mask{};
    if (GetNumaNodeProcessorMaskEx(0, &mask))
        return;
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    // x265 keeps a copy of the string, as it does of the one that it makes when it sizes the pool itself.
    x265_param_parse(&p, "pools", std::to_string(std::max<DWORD>(info.dwNumberOfProcessors, 1)).c_str());
}

}  // namespace x265plugin
