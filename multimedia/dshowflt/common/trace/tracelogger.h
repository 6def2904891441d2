// The process-wide trace logger: one object per process that every module attaches to through a named file
// mapping, which buffers trace text and writes it to the trace file from a timer every 500 ms. It lives on
// the process heap, so the last module to let go of it may free it. Windows only. Any thread.
#pragma once

#include <windows.h>

#include "common/buffer/buffer.h"
#include "common/trace/ownercritsec.h"
#include "common/trace/stopwatch.h"

// The trace file's path, "c:\KOVATrace.txt" at first. The logger may move it once into a folder of that name.
extern WCHAR g_szTraceFile[MAX_PATH];

class CTraceLogger {
public:
    CTraceLogger();
    ~CTraceLogger();
    CTraceLogger(const CTraceLogger&) = delete;
    CTraceLogger& operator=(const CTraceLogger&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    // Copies the text with every line end made CR LF, and starts the flush timer.
    void Append(const char* text);
    // Writes the pending text; from the timer only when the last write is more than 50 ms ago.
    void Flush(bool fromTimer);
    void WriteToFile(const BYTE* bytes, int count);
    LONG AddRef();
    // Writes what is pending and stops the timer; frees the logger with the last reference.
    LONG Release();
    // The flush-and-stop half of Release, without the reference count.
    void Shutdown();

    BOOL IsTimerArmed() const { return m_bTimerArmed; }
    BOOL WillRelocate() const { return m_bRelocate; }

private:
    static VOID CALLBACK OnFlushTimer(PVOID context, BOOLEAN fired);
    void StartFlushTimer();
    void StopFlushTimer();
    // Writes a buffer's content to the file and resets it; nothing for null.
    void WriteBuffer(CHeapBuffer* buffer);
    bool Relocate();

    COwnerCritSec m_Lock;
    CHeapBuffer* m_pPending = nullptr;
    CStopWatch m_LastWrite;
    volatile LONG m_nRefCount = 0;
    HANDLE m_hTimerQueue = nullptr;
    HANDLE m_hTimer = nullptr;
    BOOL m_bTimerArmed = FALSE;
    volatile LONG m_nCallbacks = 0;
    BOOL m_bRelocate = TRUE;
};

// This module's hold on the shared logger.
class CTraceLoggerHolder {
public:
    CTraceLoggerHolder();
    ~CTraceLoggerHolder();
    CTraceLoggerHolder(const CTraceLoggerHolder&) = delete;
    CTraceLoggerHolder& operator=(const CTraceLoggerHolder&) = delete;

    // The shared logger, attached to or created; null once closed or when the mapping cannot be made.
    CTraceLogger* GetLogger(const WCHAR* path, int version);
    void Release();

private:
    CRITICAL_SECTION m_cs;
    HANDLE m_hMapping = nullptr;
    CTraceLogger* volatile m_pLogger = nullptr;
    volatile BOOL m_bClosed = FALSE;
};

// The word that the mapping shares: the logger's address (pointer-sized), then a spin counter guarding it.
struct TraceLoggerShare {
    CTraceLogger* volatile pLogger;
    volatile LONG nSpin;
};

constexpr int TRACE_LOGGER_VERSION = 322;
