#include "tests/system/reliability.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr DWORD OUTPUT_BUFFER_SIZE = 1 << 20;

}  // namespace

long EnvironmentNumber(const char* name, long fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 0) : fallback;
}

bool LongRun()
{
    return EnvironmentNumber("KENC_LONG_RUN", 0) != 0;
}

Bytes PackedPicture(const InputFormat& format, int index)
{
    return Pack(MovingPicture(format.width, format.height, index), format.layout);
}

ULONG ReferenceCount(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

OutputPuller::OutputPuller()
{
    MFCreateSample(&m_Sample);
    MFCreateMemoryBuffer(OUTPUT_BUFFER_SIZE, &m_Buffer);
    m_Sample->AddBuffer(m_Buffer.Get());
}

HRESULT OutputPuller::Pull(IMFTransform* transform, EncodedSample* out)
{
    m_Buffer->SetCurrentLength(0);
    m_Sample->DeleteAllItems();
    MFT_OUTPUT_DATA_BUFFER data{};
    data.pSample = m_Sample.Get();
    DWORD status = 0;
    const HRESULT hr = transform->ProcessOutput(0, 1, &data, &status);
    if (hr != S_OK) {
        return hr;
    }
    BYTE* p = nullptr;
    DWORD length = 0;
    m_Buffer->Lock(&p, nullptr, &length);
    out->bytes.assign(p, p + length);
    m_Buffer->Unlock();
    out->time = 0;
    m_Sample->GetSampleTime(&out->time);
    out->cleanPoint = MFGetAttributeUINT32(m_Sample.Get(), MFSampleExtension_CleanPoint, 0) != 0;
    return hr;
}

ProcessFigures MeasureProcess()
{
    ProcessFigures figures;
    MEMORY_BASIC_INFORMATION region{};
    for (const BYTE* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            figures.committedBytes += region.RegionSize;
        }
        const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) {
            break;
        }
        at = next;
    }
    // Handles are multiples of four; the table is far smaller than this.
    for (ULONG_PTR value = 4; value < 4 * 65536; value += 4) {
        DWORD flags = 0;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle is a number; every candidate is asked
        figures.handles += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
                ++figures.threads;
            }
        }
        CloseHandle(snapshot);
    }
    return figures;
}

std::string ToString(const ProcessFigures& figures)
{
    std::ostringstream text;
    text << figures.committedBytes / 1024 << " KiB committed, " << figures.handles << " handles, "
         << figures.threads << " threads";
    return text.str();
}
