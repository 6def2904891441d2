#include "common/trace/tracelogger.h"

#include <cwchar>

#include "common/trace/logger.h"

WCHAR g_szTraceFile[MAX_PATH] = L"c:\\KOVATrace.txt";

namespace {

CTraceLoggerHolder g_TraceLoggerHolder;

// Takes the mapping's spin counter; with a limit, gives up after that many milliseconds.
bool TakeSpin(TraceLoggerShare* share, DWORD limitMs)
{
    DWORD start = GetTickCount();
    while (InterlockedIncrement(&share->nSpin) > 1) {
        InterlockedDecrement(&share->nSpin);
        if (limitMs && GetTickCount() - start >= limitMs) {
            return false;
        }
        Sleep(10);
    }
    return true;
}

void ReleaseSpin(TraceLoggerShare* share)
{
    InterlockedDecrement(&share->nSpin);
}

TraceLoggerShare* MapShare(HANDLE mapping)
{
    return static_cast<TraceLoggerShare*>(
        MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(TraceLoggerShare)));
}

}  // namespace

CTraceLogger::CTraceLogger() = default;

CTraceLogger::~CTraceLogger()
{
    delete m_pPending;
}

void* CTraceLogger::operator new(size_t size) noexcept
{
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void CTraceLogger::operator delete(void* p) noexcept
{
    if (p) {
        HeapFree(GetProcessHeap(), 0, p);
    }
}

LONG CTraceLogger::AddRef()
{
    return InterlockedIncrement(&m_nRefCount);
}

void CTraceLogger::Append(const char* text)
{
    COwnerLock lock(m_Lock);
    if (!m_pPending) {
        m_pPending = new CHeapBuffer;
        if (!m_pPending) {
            return;
        }
    }
    // Room for the worst case first, in which every character is a line end that doubles; the appends
    // below then never reallocate.
    int length = static_cast<int>(strlen(text));
    if (FAILED(m_pPending->ReserveExtra(2 * length))) {
        return;
    }
    int run = 0;
    for (int i = 0; i < length; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n') {
            continue;
        }
        m_pPending->Append(text + run, i - run);
        m_pPending->Append("\r\n", 2);
        if (c == '\r' && text[i + 1] == '\n') {
            ++i;
        }
        run = i + 1;
    }
    m_pPending->Append(text + run, length - run);
    if (!m_bTimerArmed) {
        StartFlushTimer();
    }
}

void CTraceLogger::StartFlushTimer()
{
    if (!m_hTimerQueue) {
        HANDLE queue = CreateTimerQueue();
        if (!queue) {
            return;
        }
        if (InterlockedCompareExchangePointer(&m_hTimerQueue, queue, nullptr) != nullptr) {
            DeleteTimerQueueEx(queue, nullptr);
        }
    }
    if (CreateTimerQueueTimer(&m_hTimer, m_hTimerQueue, OnFlushTimer, this, 500, 500, WT_EXECUTEDEFAULT)) {
        m_bTimerArmed = TRUE;
    } else {
        DeleteTimerQueueEx(m_hTimerQueue, nullptr);
        m_hTimerQueue = nullptr;
        m_hTimer = nullptr;
    }
}

void CTraceLogger::StopFlushTimer()
{
    bool callbackInside = InterlockedIncrement(&m_nCallbacks) > 1;
    if (m_hTimerQueue) {
        if (m_hTimer) {
            DeleteTimerQueueTimer(m_hTimerQueue, m_hTimer, INVALID_HANDLE_VALUE);
        }
        DeleteTimerQueueEx(m_hTimerQueue, INVALID_HANDLE_VALUE);
    }
    m_hTimer = nullptr;
    m_hTimerQueue = nullptr;
    m_bTimerArmed = FALSE;
    for (int waited = 0; callbackInside && m_nCallbacks > 1 && waited < 1000; waited += 10) {
        Sleep(10);
    }
    InterlockedDecrement(&m_nCallbacks);
}

VOID CALLBACK CTraceLogger::OnFlushTimer(PVOID context, BOOLEAN)
{
    auto* logger = static_cast<CTraceLogger*>(context);
    if (InterlockedIncrement(&logger->m_nCallbacks) == 1) {
        logger->Flush(true);
    }
    InterlockedDecrement(&logger->m_nCallbacks);
}

void CTraceLogger::Flush(bool fromTimer)
{
    CHeapBuffer taken;
    {
        COwnerLock lock(m_Lock);
        if (!m_pPending || m_pPending->GetSize() == 0) {
            return;
        }
        if (fromTimer && m_LastWrite.GetElapsedMs() <= 50) {
            return;
        }
        taken.Swap(m_pPending);
    }
    WriteBuffer(&taken);
    COwnerLock lock(m_Lock);
    m_LastWrite.Restart();
}

void CTraceLogger::WriteBuffer(CHeapBuffer* buffer)
{
    if (buffer) {
        WriteToFile(buffer->GetData(), buffer->GetSize());
        buffer->Reset();
    }
}

bool CTraceLogger::Relocate()
{
    // c:\KOVATrace.txt becomes c:\KOVATrace.txt\KOVATrace.txt: the folder of that name, and the file inside.
    DWORD attributes = GetFileAttributesW(g_szTraceFile);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!CreateDirectoryW(g_szTraceFile, nullptr)) {
            return false;
        }
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;  // a file that refuses us; there is nowhere else to go
    }
    const WCHAR* name = wcsrchr(g_szTraceFile, L'\\');
    name = name ? name + 1 : g_szTraceFile;
    WCHAR relocated[MAX_PATH];
    int length = _snwprintf(relocated, MAX_PATH, L"%ls\\%ls", g_szTraceFile, name);
    if (length < 0 || length >= MAX_PATH) {
        return false;
    }
    wcscpy(g_szTraceFile, relocated);
    return true;
}

void CTraceLogger::WriteToFile(const BYTE* bytes, int count)
{
    if (!bytes || count <= 0) {
        return;
    }
    DWORD deadline = GetTickCount() + 1000;
    auto open = [] {
        return CreateFileW(g_szTraceFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = open();
    while (m_bRelocate && file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            m_bRelocate = FALSE;
            if (!Relocate()) {
                return;
            }
            file = open();
        } else if ((error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) &&
                   static_cast<LONG>(GetTickCount() - deadline) < 0) {
            Sleep(1);
            file = open();
        } else {
            return;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    if (GetFileSize(file, nullptr) == 0) {
        static const BYTE kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
        WriteFile(file, kByteOrderMark, 3, &written, nullptr);
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    WriteFile(file, bytes, count, &written, nullptr);
    CloseHandle(file);
}

void CTraceLogger::Shutdown()
{
    bool locked = false;
    for (int waited = 0;; waited += 100) {
        locked = m_Lock.TryLock();
        if (locked || waited >= 1000) {
            break;
        }
        Sleep(100);
    }
    if (!locked) {
        return;
    }
    WriteBuffer(m_pPending);
    m_LastWrite.Restart();
    delete m_pPending;
    m_pPending = nullptr;
    m_Lock.Unlock();
    StopFlushTimer();
}

LONG CTraceLogger::Release()
{
    LONG remaining = InterlockedDecrement(&m_nRefCount);
    Shutdown();
    if (remaining == 0) {
        if (m_bTimerArmed) {
            StopFlushTimer();
        }
        WriteBuffer(m_pPending);
        delete this;
    }
    return remaining;
}

CTraceLoggerHolder::CTraceLoggerHolder()
{
    InitializeCriticalSection(&m_cs);
}

CTraceLoggerHolder::~CTraceLoggerHolder()
{
    m_bClosed = TRUE;
    Release();
    DeleteCriticalSection(&m_cs);
}

CTraceLogger* CTraceLoggerHolder::GetLogger(const WCHAR* path, int version)
{
    if (m_pLogger) {
        return m_pLogger;
    }
    if (m_bClosed) {
        return nullptr;
    }
    EnterCriticalSection(&m_cs);
    CTraceLogger* logger = m_pLogger;
    if (!logger && !m_bClosed) {
        // One mapping per process and trace file: "<process id>.<version>.<path>" with slashes for
        // backslashes.
        CHeapBuffer name;
        CHeapBuffer pathText;
        HANDLE mapping = nullptr;
        TraceLoggerShare* share = nullptr;
        if (SUCCEEDED(pathText.SetWide(path, -1, CP_UTF8)) &&
            SUCCEEDED(name.Format("%08X.%d.%s", static_cast<unsigned>(GetCurrentProcessId()), version,
                                  reinterpret_cast<const char*>(pathText.GetData())))) {
            for (int i = 0; i < name.GetSize(); ++i) {
                if (name.GetData()[i] == '\\') {
                    name.GetData()[i] = '/';
                }
            }
            mapping =
                CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(TraceLoggerShare),
                                   reinterpret_cast<const char*>(name.GetData()));
        }
        if (mapping) {
            share = MapShare(mapping);
        }
        if (share) {
            TakeSpin(share, 0);
            logger = share->pLogger;
            if (!logger) {
                logger = new CTraceLogger;
                share->pLogger = logger;
            }
            if (logger) {
                logger->AddRef();
            }
            ReleaseSpin(share);
            UnmapViewOfFile(share);
        }
        if (logger) {
            m_hMapping = mapping;  // the handle keeps the mapping alive while the logger is held
            m_pLogger = logger;
        } else if (mapping) {
            CloseHandle(mapping);
        }
    }
    LeaveCriticalSection(&m_cs);
    return logger;
}

void CTraceLoggerHolder::Release()
{
    EnterCriticalSection(&m_cs);
    if (m_hMapping) {
        CTraceLogger* logger = m_pLogger;
        if (logger) {
            TraceLoggerShare* share = MapShare(m_hMapping);
            bool spin = share && TakeSpin(share, 1000);
            bool last = logger->Release() == 0;
            if (last && share && share->pLogger == logger) {
                share->pLogger = nullptr;
            }
            if (share) {
                if (spin) {
                    ReleaseSpin(share);
                }
                UnmapViewOfFile(share);
            }
            m_pLogger = nullptr;
        }
        CloseHandle(m_hMapping);
        m_hMapping = nullptr;
    }
    LeaveCriticalSection(&m_cs);
}

void TraceLoggerAppend(const char* text)
{
    if (CTraceLogger* logger = g_TraceLoggerHolder.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION)) {
        logger->Append(text);
    }
}

void TraceLoggerFlush()
{
    if (CTraceLogger* logger = g_TraceLoggerHolder.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION)) {
        logger->Flush(false);
    }
}

void TraceLoggerRelease()
{
    g_TraceLoggerHolder.Release();
}
