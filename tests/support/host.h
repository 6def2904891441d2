// The Linux machine under the tests: scratch files, and the independent programs that judge our output.
// Works alike on the native target and from inside Wine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct ProgramResult {
    int exitStatus = -1;
    std::string output;  // standard output and standard error together
};

// A fresh folder that is removed with all its files.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path by which this program opens a file of the folder.
    std::filesystem::path Path(const std::string& name) const { return m_Path / name; }

    void Write(const std::string& name, std::span<const uint8_t> bytes) const;
    Bytes Read(const std::string& name) const;  // empty when there is no such file

    // Runs a Linux shell command inside the folder, and waits for it.
    ProgramResult Run(const std::string& command) const;

private:
    std::string m_HostPath;
    std::filesystem::path m_Path;
};
