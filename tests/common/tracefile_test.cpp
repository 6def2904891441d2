// The trace file and the process-wide logger, and the owner-tracking lock. Windows only.
#include "common/trace/tracelogger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/baseclasses/streams.h"
#include "common/trace/ownercritsec.h"
#include "common/trace/trace.h"

namespace {

std::wstring TempFolder()
{
    WCHAR path[MAX_PATH];
    GetTempPathW(MAX_PATH, path);
    WCHAR unique[MAX_PATH];
    // GetTempPathW ends its path with a backslash, so the name follows directly; the process id
    // and tick count keep runs apart.
    swprintf(unique, MAX_PATH, L"%lstrace-%lu-%lu", path, GetCurrentProcessId(), GetTickCount());
    CreateDirectoryW(unique, nullptr);
    return unique;
}

std::string ReadFile(const std::wstring& path)
{
    // Write sharing is needed because the logger may still have the file open for writing; without
    // it this open would be refused.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Lets a test tell a file that does not exist from an empty one.
        return "(missing)";
    }
    char bytes[65536];
    DWORD read = 0;
    ::ReadFile(file, bytes, sizeof(bytes), &read, nullptr);
    CloseHandle(file);
    return std::string(bytes, read);
}

// Traces to a file of its own, and puts the flags and the path back.
class TraceFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_SavedFlags = g_dwTraceFlags;
        wcscpy(m_SavedPath, g_szTraceFile);
        m_Folder = TempFolder();
        UseFile(m_Folder + L"\\trace.txt");
        g_dwTraceFlags = TRACE_ENABLED | TRACE_TO_FILE;
    }
    void TearDown() override
    {
        // The logger goes first, while the path is still this test's, so the next test begins with
        // a fresh one.
        ReleaseTraceLogger();
        g_dwTraceFlags = m_SavedFlags;
        wcscpy(g_szTraceFile, m_SavedPath);
    }
    // Only the path changes here; the file is opened when text is written.
    void UseFile(const std::wstring& path) { wcscpy(g_szTraceFile, path.c_str()); }

    std::wstring m_Folder;

private:
    DWORD m_SavedFlags = 0;
    WCHAR m_SavedPath[MAX_PATH] = {};
};

const std::string kMark = "\xEF\xBB\xBF";

TEST_F(TraceFile, NewFileStartsWithTheMarkAndLineEndsBecomeCrLf)
{
    TracePrintfAndFlush("\nfirst %d", 1);
    EXPECT_EQ(ReadFile(g_szTraceFile), kMark + "\r\nfirst 1");
    // A lone CR or LF becomes CR LF and an existing pair stays one line end, but LF followed by CR
    // counts as two.
    TraceToFile("a\rb\nc\r\nd\n\r");
    // A null format adds no text and just flushes what is pending.
    TracePrintfAndFlush(nullptr);
    EXPECT_EQ(ReadFile(g_szTraceFile), kMark + "\r\nfirst 1a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST_F(TraceFile, TimerWritesPendingText)
{
    // Nothing flushes here, so the text can reach the file only by the logger's own timer. The
    // loop allows it 100 x 50 ms, or five seconds.
    TracePrintf("\nlater");
    // The file may be seen while it is being written.
    for (int i = 0; i < 100 && ReadFile(g_szTraceFile) != kMark + "\r\nlater"; ++i) {
        Sleep(50);
    }
    EXPECT_EQ(ReadFile(g_szTraceFile), kMark + "\r\nlater");
}

TEST_F(TraceFile, TitlesAndPlacesAreNeverFormats)
{
    const BYTE bytes[20] = {'A', 'B', 0, 1, ' ', 0x7F, 'z', 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    // 17 bytes make one full row of 16 and a second row with the single byte 0x0C. In the text
    // column the blank, 0x7F and the control bytes all appear as dots.
    TraceHexDump("\ntitle %s%n", bytes, 17);
    // The place is printed before the message, so the newline that opens the format comes after
    // "(42): ".
    TracePrintfAt(42, "dir%s\\%n.cpp", "\nvalue %d", 5);
    TracePrintfAndFlush(nullptr);
    std::string text = ReadFile(g_szTraceFile);
    std::string expected =
        kMark + "\r\ntitle %s%n" + "\r\n 41 42 00 01 20 7F 7A 03 04 05 06 07 08 09 0A 0B  AB....z........." +
        "\r\n 0C                                               ." + "\r\n dir%s\\%n.cpp(42): \r\nvalue 5";
    EXPECT_EQ(text, expected);
}

TEST_F(TraceFile, HexBytesStayInsideTheirLine)
{
    BYTE bytes[1000];
    for (int i = 0; i < 1000; ++i) {
        bytes[i] = static_cast<BYTE>(i);
    }
    TraceHexBytes(bytes, 1000);
    // A second call continues on the same line. The last byte that fitted before it was number
    // 681, and 681 - 512 is 169, or a9.
    TraceHexBytes(bytes, 2);
    TracePrintfAndFlush(nullptr);
    std::string text = ReadFile(g_szTraceFile);
    // 682 bytes of three characters fill 2046 of the line's 2047, then " 00 01".
    ASSERT_EQ(text.size(), kMark.size() + 682 * 3 + 6);
    EXPECT_EQ(text.substr(text.size() - 9), " a9 00 01");
}

TEST_F(TraceFile, AFolderOfTheFilesNameTakesTheFileOnce)
{
    std::wstring path = m_Folder + L"\\kova.txt";
    // A folder of that name makes opening the file fail, so the logger puts the file inside the
    // folder under the same name and stores the new path in g_szTraceFile.
    CreateDirectoryW(path.c_str(), nullptr);
    UseFile(path);
    TracePrintfAndFlush("\nmoved");
    EXPECT_EQ(std::wstring(g_szTraceFile), path + L"\\kova.txt");
    EXPECT_EQ(ReadFile(path + L"\\kova.txt"), kMark + "\r\nmoved");

    // Once moved, a refused open drops the text and moves nothing.
    std::wstring second = m_Folder + L"\\other";
    CreateDirectoryW(second.c_str(), nullptr);
    UseFile(second);
    TracePrintfAndFlush("\nagain");
    EXPECT_EQ(std::wstring(g_szTraceFile), second);
    EXPECT_EQ(ReadFile(second + L"\\other"), "(missing)");
}

TEST_F(TraceFile, ARelocatedPathThatDoesNotFitDropsTheText)
{
    // The path comes to 201 characters whatever the folder's length. With a folder of 50 the name
    // has 150, and repeating it inside would need 352, more than MAX_PATH. The folder must be
    // shorter than 200, or the subtraction wraps.
    std::wstring path = m_Folder + L"\\" + std::wstring(200 - m_Folder.size(), L'n');
    CreateDirectoryW(path.c_str(), nullptr);
    UseFile(path);
    TracePrintfAndFlush("\ndropped");
    EXPECT_EQ(std::wstring(g_szTraceFile), path);
}

TEST_F(TraceFile, HoldersOfTwoModulesShareOneLogger)
{
    // Two holders in one process stand for two modules, each with its own.
    CTraceLoggerHolder first, second;
    CTraceLogger* logger = first.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(second.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION), logger);
    first.Release();
    EXPECT_EQ(first.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION), logger);  // attaches again
    first.Release();
    // The first holder has let go, so the logger lives on through the second alone.
    second.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION)->Append("kept");
    second.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION)->Flush(false);
    EXPECT_EQ(ReadFile(g_szTraceFile), kMark + "kept");
    second.Release();

    // After the last holder let go, a new logger is made.
    CTraceLoggerHolder third;
    // The pointer is not compared with the old one, since a new logger may be given the same
    // address.
    ASSERT_NE(third.GetLogger(g_szTraceFile, TRACE_LOGGER_VERSION), nullptr);
    third.Release();
}

struct Named : CBaseFilter {
    CCritSec lock;
    // A filter without pins is enough for a graph to hold and name; GUID_NULL gives the row of
    // zeros expected as its CLSID.
    Named() : CBaseFilter(L"named", nullptr, &lock, GUID_NULL) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
};

TEST_F(TraceFile, GraphsAreTracedFilterByFilter)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IFilterGraph* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    auto* filter = new Named;
    // A base class filter starts with a count of zero, so this reference keeps it alive until the
    // test releases it, after the graph has released its own.
    filter->AddRef();
    ASSERT_EQ(graph->AddFilter(filter, L"first"), S_OK);
    TraceGraph("label", graph);
    TracePrintfAndFlush(nullptr);
    std::string text = ReadFile(g_szTraceFile);
    // 30 is the length of the expected text behind the mark, so whatever follows it is not
    // compared.
    EXPECT_EQ(text.substr(0, kMark.size() + 30), kMark + "\r\nTraceGraph: label - Filters:") << text;
    EXPECT_NE(
        text.find(
            "\r\nTraceFilterInfo: label - Filter=(Name=first, CLSID={00000000-0000-0000-0000-000000000000}"),
        std::string::npos)
        << text;
    graph->Release();
    filter->Release();
    CoUninitialize();
}

TEST(OwnerCritSec, TracksItsOwner)
{
    COwnerCritSec lock;
    lock.Lock();
    // The owner may enter again. Each entry counts, so two Unlock calls are needed before the lock
    // is free.
    EXPECT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    EXPECT_EQ(lock.GetLockCount(), 2);
    BOOL otherGotIt = TRUE;
    DWORD waited = 0;
    // The attempt needs a thread of its own, because the owner's would succeed. The time limit
    // shows that TryLock returns at once instead of waiting.
    std::thread other([&] {
        DWORD start = GetTickCount();
        otherGotIt = lock.TryLock();
        waited = GetTickCount() - start;
    });
    other.join();
    EXPECT_FALSE(otherGotIt);
    EXPECT_LT(waited, 1000u);
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), GetCurrentThreadId());
    lock.Unlock();
    EXPECT_EQ(lock.GetOwner(), 0u);
    std::thread later([&] {
        otherGotIt = lock.TryLock();
        if (otherGotIt) {
            // Must happen on the thread that took the lock, and before the lock object goes out of
            // scope.
            lock.Unlock();
        }
    });
    later.join();
    EXPECT_TRUE(otherGotIt);
}

}  // namespace
