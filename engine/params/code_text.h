// The text of a code from a code-name table, or, for a code outside the table, the code formatted into the
// next of 16 rotating 50-byte texts. Each caller keeps a ring of its own, so that a text stays valid until
// sixteen more unknown codes of the same kind have been formatted. Any thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <span>

#include "common/trace/names.h"

class CodeTexts {
public:
    // format takes the code twice: as a signed and as an unsigned number.
    explicit constexpr CodeTexts(const char* format) : m_szFormat(format) {}

    const char* Text(int code, std::span<const CODE_NAME> table);

private:
    static constexpr int RING_SIZE = 16;
    static constexpr int TEXT_SIZE = 50;
    const char* m_szFormat;
    char m_szTexts[RING_SIZE][TEXT_SIZE] = {};
    std::atomic<unsigned> m_nNext{0};
};
