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
    // x265 reads the string while it opens an encoder and copies it; it lives as long as the module.
    static const std::string threads = [] {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return std::to_string(std::max<DWORD>(info.dwNumberOfProcessors, 1));
    }();
    p.numaPools = threads.c_str();
}

}  // namespace x265plugin
