// The entry point of every test program.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
#ifdef _WIN32
    // A crash must end the test, not open a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* crash) WINAPI -> LONG {
        std::fprintf(stderr, "crashed: exception 0x%08lX at %p\n", crash->ExceptionRecord->ExceptionCode,
                     crash->ExceptionRecord->ExceptionAddress);
        std::fflush(nullptr);
        TerminateProcess(GetCurrentProcess(), 70);
        return EXCEPTION_EXECUTE_HANDLER;
    });
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
