#include "tests/support/host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

#ifdef _WIN32

// Wine shows the Linux file system as this drive.
constexpr char HOST_ROOT[] = "Z:";

int RunShell(const std::string& command)
{
    // CreateProcess starts a Linux program too, but gives nothing to wait on.
    using Spawn = LONG(WINAPI*)(const char* const* argv, int wait);
    const auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    if (!spawn)
        throw std::runtime_error("this test runs Linux programs and needs Wine for that");
    const char* const argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    return spawn(argv, TRUE);
}

#else

constexpr char HOST_ROOT[] = "";

int RunShell(const std::string& command)
{
    const int status =
        std::system(command.c_str());  // NOLINT(cert-env33-c): running the test's command is the job
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

ScratchFolder::ScratchFolder()
{
    // Creating the folder is what reserves the name.
    auto number = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    do {
        m_HostPath = "/tmp/kenc-test-" + std::to_string(number++);
        m_Path = std::filesystem::path(HOST_ROOT + m_HostPath).make_preferred();
    } while (!std::filesystem::create_directory(m_Path));
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

void ScratchFolder::Write(const std::string& name, std::span<const uint8_t> bytes) const
{
    std::ofstream file(Path(name), std::ios::binary);
    if (!file.write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes)).flush())
        throw std::runtime_error("cannot write " + name);
}

Bytes ScratchFolder::Read(const std::string& name) const
{
    std::ifstream file(Path(name), std::ios::binary | std::ios::ate);
    Bytes bytes(file ? static_cast<size_t>(file.tellg()) : 0);
    file.seekg(0).read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes));
    return bytes;
}

ProgramResult ScratchFolder::Run(const std::string& command) const
{
    // The status travels in a file: Wine ignores SIGCHLD, so waiting for a child does not yield it.
    RunShell("cd " + m_HostPath + " && { (" + command + ") </dev/null >.output 2>&1; echo $? >.status; }");
    const Bytes output = Read(".output");
    const Bytes status = Read(".status");
    return {std::stoi(std::string(status.begin(), status.end())), {output.begin(), output.end()}};
}
