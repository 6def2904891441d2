#include "common/buffer/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "common/buffer/startcode.h"

namespace {

// A buffer whose storage functions count their calls and can be made to fail.
struct CountingBuffer : CBaseBuffer {
    // The storage functions are static and receive no buffer, so the counts must be static too. A
    // second CountingBuffer constructed while the first is in use would reset the first one's
    // counts.
    static inline int reallocs = 0;
    static inline int frees = 0;
    static inline bool fail = false;
    static void FreeIt(void* p)
    {
        ++frees;
        std::free(p);
    }
    static void* ReallocIt(void* p, size_t n)
    {
        ++reallocs;
        // A refusal leaves p untouched, as a failing realloc does, so the buffer still owns a
        // valid old block.
        return fail ? nullptr : std::realloc(p, n);
    }
    // Clearing fail matters as much as the counts: FailedGrowthLeavesEverythingAsItWas ends with
    // it set.
    CountingBuffer() : CBaseBuffer(FreeIt, ReallocIt) { reallocs = frees = 0, fail = false; }
};

// Storage that moves on every growth and leaves the old block behind, filled with 'X', so that bytes taken
// from where the content was show.
struct MovingBuffer : CBaseBuffer {
    // A list, because adding a block must not move the vectors already there. Abandoned blocks
    // stay allocated until the next MovingBuffer is constructed, so a read through an old address
    // finds 'X' and not freed memory.
    static inline std::list<std::vector<BYTE>> blocks;
    // Nothing to do here: the list owns the blocks.
    static void FreeIt(void*) {}
    static void* ReallocIt(void* p, size_t n)
    {
        std::vector<BYTE>& fresh = blocks.emplace_back(n);
        for (std::vector<BYTE>& old : blocks) {
            if (old.data() == p) {
                // The smaller of the two sizes bounds the copy, so neither the old nor the new
                // block is overrun.
                std::memcpy(fresh.data(), p, std::min(old.size(), n));
                // Must follow the copy, or the new block would receive the 'X' bytes as well.
                std::fill(old.begin(), old.end(), 'X');
            }
        }
        return fresh.data();
    }
    MovingBuffer() : CBaseBuffer(FreeIt, ReallocIt) { blocks.clear(); }
};

// The length comes from GetSize, not from a terminator, so embedded and trailing NULs take part in
// the comparison.
std::string Content(const CBaseBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TEST(Buffer, SetDataCopiesOrZeroes)
{
    CBuffer buffer;
    ASSERT_EQ(buffer.SetData(nullptr, 5), S_OK);
    EXPECT_EQ(Content(buffer), std::string(5, '\0'));
    ASSERT_EQ(buffer.SetData("xy", 2), S_OK);
    EXPECT_EQ(Content(buffer), "xy");
    EXPECT_EQ(buffer.GetCapacity(), 5);  // it never shrinks
}

TEST(Buffer, GrowsToExactlyTheSizeNeeded)
{
    CountingBuffer buffer;
    // Appending nothing to an empty buffer must not allocate: the data pointer stays null and the
    // count stays 0.
    ASSERT_EQ(buffer.Append("abc", 0), S_OK);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(CountingBuffer::reallocs, 0);

    ASSERT_EQ(buffer.Append("abc", 3), S_OK);
    ASSERT_EQ(buffer.Append("de", 2), S_OK);
    EXPECT_EQ(buffer.GetCapacity(), 5);
    // One call for 3 bytes and one for 3 + 2 = 5. Growth that rounded up would show in the
    // capacity above.
    EXPECT_EQ(CountingBuffer::reallocs, 2);
    EXPECT_TRUE(buffer.Reserve(4));
    EXPECT_TRUE(buffer.Reserve(5));
    EXPECT_EQ(CountingBuffer::reallocs, 2);
    // Reserve takes a total, ReserveExtra an amount on top of the size: 5 + 3 = 8, while the
    // content stays at 5 bytes.
    EXPECT_EQ(buffer.ReserveExtra(3), S_OK);
    EXPECT_EQ(buffer.GetCapacity(), 8);
    EXPECT_EQ(Content(buffer), "abcde");

    const BYTE* data = reinterpret_cast<const BYTE*>("f");
    int count = 1;
    // data and count are the source on entry and the whole buffer on return, here 5 + 1 = 6 bytes.
    ASSERT_EQ(buffer.AppendAndGet(&data, &count), S_OK);
    EXPECT_EQ(data, buffer.GetData());
    EXPECT_EQ(count, 6);
}

// The buffer's own bytes, appended: they are read from where the growth has put them.
TEST(Buffer, AppendsItsOwnBytes)
{
    MovingBuffer buffer;
    ASSERT_EQ(buffer.SetData("abcd", 4), S_OK);
    // Growing from 4 to 7 bytes moves the block, so the source pointer now refers to 'X' bytes.
    // "bcd" arrives only if the buffer finds offset 1 again in the new block.
    ASSERT_EQ(buffer.Append(buffer.GetData() + 1, 3), S_OK);
    EXPECT_EQ(Content(buffer), "abcdbcd");
    const BYTE* data = buffer.GetData();
    int count = buffer.GetSize();
    // Each call appends the whole buffer to itself and updates data and count, so the size goes 7,
    // 14, 28.
    ASSERT_EQ(buffer.AppendAndGet(&data, &count), S_OK);
    ASSERT_EQ(buffer.AppendAndGet(&data, &count), S_OK);
    EXPECT_EQ(count, 28);
    EXPECT_EQ(Content(buffer), "abcdbcdabcdbcdabcdbcdabcdbcd");
}

TEST(Buffer, FailedGrowthLeavesEverythingAsItWas)
{
    CountingBuffer buffer;
    ASSERT_EQ(buffer.SetData("abc", 3), S_OK);
    BYTE* before = buffer.GetData();
    // Set only now, since the first SetData had to allocate its 3 bytes. Each request below
    // exceeds that capacity and so reaches the refusing allocator.
    CountingBuffer::fail = true;
    const BYTE* data = reinterpret_cast<const BYTE*>("de");
    int count = 2;
    EXPECT_EQ(buffer.Append("de", 2), E_OUTOFMEMORY);
    EXPECT_EQ(buffer.AppendAndGet(&data, &count), E_OUTOFMEMORY);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buffer.SetData(nullptr, 10), E_OUTOFMEMORY);
    EXPECT_EQ(buffer.Format("%s", "longer text"), E_OUTOFMEMORY);
    EXPECT_EQ(buffer.AppendFormat("%d", 12345), E_OUTOFMEMORY);
    EXPECT_FALSE(buffer.Reserve(100));
    EXPECT_EQ(buffer.GetData(), before);
    EXPECT_EQ(Content(buffer), "abc");
    EXPECT_EQ(buffer.GetCapacity(), 3);
}

TEST(Buffer, RefusesNegativeAndOverflowingCounts)
{
    CountingBuffer buffer;
    ASSERT_EQ(buffer.SetData("abc", 3), S_OK);
    // SetData has allocated already, so the later comparison is against this count and not against
    // 0.
    int reallocs = CountingBuffer::reallocs;
    EXPECT_EQ(buffer.SetData("x", -1), E_INVALIDARG);
    EXPECT_EQ(buffer.Append("x", -1), E_INVALIDARG);
    EXPECT_EQ(buffer.ReserveExtra(-1), E_INVALIDARG);
    // 3 + INT_MAX does not fit a count: refused before the allocator is asked.
    EXPECT_EQ(buffer.Append("x", INT_MAX), E_OUTOFMEMORY);
    EXPECT_EQ(buffer.ReserveExtra(INT_MAX), E_OUTOFMEMORY);
    EXPECT_EQ(CountingBuffer::reallocs, reallocs);
    EXPECT_EQ(Content(buffer), "abc");
}

TEST(Buffer, SwapKeepsEachSidesStorage)
{
    CBuffer a, b;
    ASSERT_EQ(a.SetData("one", 3), S_OK);
    ASSERT_EQ(b.SetData("second", 6), S_OK);
    ASSERT_EQ(a.SetExtraData("x", 1), S_OK);
    BYTE* aData = a.GetData();
    BYTE* bData = b.GetData();
    ASSERT_EQ(a.Swap(&b), S_OK);
    EXPECT_EQ(a.GetData(), bData);
    EXPECT_EQ(b.GetData(), aData);
    EXPECT_EQ(Content(a), "second");
    EXPECT_EQ(Content(b), "one");
    BYTE* extra = nullptr;
    // Starts at -1 so that the 0 expected below must have been written by GetExtraData.
    int extraCount = -1;
    a.GetExtraData(&extra, &extraCount);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(extraCount, 0);
    b.GetExtraData(&extra, &extraCount);
    ASSERT_EQ(extraCount, 1);
    EXPECT_EQ(extra[0], 'x');
    EXPECT_EQ(a.Swap(static_cast<CBuffer*>(nullptr)), E_POINTER);

    // Heap buffers grow after a swap on their own heap, and free what they hold.
    auto* c = new CHeapBuffer;
    CHeapBuffer d;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Format("%d", 42), S_OK);
    ASSERT_EQ(c->Swap(&d), S_OK);
    // Format left "42" with its NUL, 3 bytes. Append adds '0' behind that NUL, so the text read as
    // a C string is still "42".
    ASSERT_EQ(d.Append("0", 1), S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(d.GetData()), "42");
    delete c;
}

TEST(Buffer, TextForms)
{
    CBuffer buffer;
    ASSERT_EQ(buffer.Format("%s", "abc"), S_OK);
    // Format counts the terminating NUL: 3 characters and 1.
    EXPECT_EQ(buffer.GetSize(), 4);
    // The text appends write over the final NUL and put a new one behind: "abcd" and "-7" make 6
    // characters and one NUL, 7 bytes.
    ASSERT_EQ(buffer.AppendChar('d'), S_OK);
    ASSERT_EQ(buffer.AppendFormat("-%d", 7), S_OK);
    EXPECT_EQ(Content(buffer), std::string("abcd-7\0", 7));
    // The content ends in a NUL already, so none is added.
    ASSERT_EQ(buffer.EnsureNulTerminated(), S_OK);
    EXPECT_EQ(buffer.GetSize(), 7);

    CBuffer tail;
    ASSERT_EQ(tail.SetData("xy", 2), S_OK);
    // The tail has no NUL of its own, yet the result ends in one: 6 + 2 + 1 = 9.
    ASSERT_EQ(buffer.AppendText(tail), S_OK);
    EXPECT_EQ(Content(buffer), std::string("abcd-7xy\0", 9));
    ASSERT_EQ(buffer.AppendText(buffer), S_OK);
    EXPECT_EQ(Content(buffer), std::string("abcd-7xyabcd-7xy\0", 17));

    ASSERT_EQ(buffer.Append("\0\0", 2), S_OK);
    // 17 + 2 = 19 bytes end in three NULs. TrimNul takes one, leaving 18; TrimNuls takes the other
    // two, leaving the 16 characters.
    buffer.TrimNul();
    EXPECT_EQ(buffer.GetSize(), 18);
    buffer.TrimNuls();
    EXPECT_EQ(buffer.GetSize(), 16);

    WCHAR wide[20] = {};
    ASSERT_EQ(buffer.Format("%s", "wide"), S_OK);
    ASSERT_EQ(buffer.ToWide(wide, 20, CP_UTF8), S_OK);
    EXPECT_EQ(wide[0], 'w');
    EXPECT_EQ(wide[4], 0);
}

TEST(Buffer, WideTextIsMeasuredBeforeItIsConverted)
{
    // Four euro signs take 12 bytes in UTF-8, more than two bytes a character.
    const WCHAR euros[] = {0x20AC, 0x20AC, 0x20AC, 0x20AC, 0};
    CBuffer buffer;
    ASSERT_EQ(buffer.Format("%s", "ab"), S_OK);
    ASSERT_EQ(buffer.AppendWide(euros, 4, CP_UTF8), S_OK);
    ASSERT_EQ(buffer.GetSize(), 2 + 12 + 1);
    // U+20AC is E2 82 AC in UTF-8, so the first 5 bytes are "ab" and one euro sign.
    EXPECT_EQ(std::memcmp(buffer.GetData(), "ab\xE2\x82\xAC", 5), 0);
    EXPECT_EQ(buffer.GetData()[14], 0);

    // A negative count takes the whole text with its NUL, whatever its other bits.
    ASSERT_EQ(buffer.SetWide(euros, -1, CP_UTF8), S_OK);
    EXPECT_EQ(buffer.GetSize(), 13);
    ASSERT_EQ(buffer.SetWide(euros, INT_MIN | 0x40000000, CP_UTF8), S_OK);
    EXPECT_EQ(buffer.GetSize(), 13);
    // A positive count with that high bit set is refused, and the 13 bytes already held stay.
    EXPECT_EQ(buffer.AppendWide(euros, 0x40000001, CP_UTF8), E_INVALIDARG);
    EXPECT_EQ(buffer.GetSize(), 13);
    // A count of 0 still stores an empty text, which is a single NUL.
    ASSERT_EQ(buffer.SetWide(euros, 0, CP_UTF8), S_OK);
    EXPECT_EQ(buffer.GetSize(), 1);
#ifdef _WIN32
    EXPECT_TRUE(FAILED(buffer.AppendWide(euros, 4, 12345)));  // no such code page
    EXPECT_EQ(buffer.GetSize(), 1);
#endif
}

TEST(StartCode, FindsTheByteAfterTheFirstStartCode)
{
    // The strings are built with explicit lengths because the patterns begin with or contain NUL
    // bytes. A result needs 00 00 01 and at least two bytes behind it; in the tenth-byte case 00
    // 00 02 is passed over and the later code at 5 gives 8.
    struct Case {
        std::string bytes;
        int expected;  // offset of the result, -1 for none
    } cases[] = {
        {std::string("\0\0\1\x65\x88", 5), 3},
        {std::string("\0\0\1\x65", 4), -1},  // only one byte follows
        {std::string("\0\0\0\1\x40\1", 6), 4},
        {std::string("\0\0\1", 3), -1},
        {std::string("\x12\0\x34\0\0\1\x26\1", 8), 6},
        {std::string("\0\x01\0\0\2\0\0\1\x42\1", 10), 8},
        {std::string("\x12\x34\x56\x78\x9a", 5), -1},
    };
    for (const Case& c : cases) {
        const BYTE* p = reinterpret_cast<const BYTE*>(c.bytes.data());
        const BYTE* found = FindStartCode(p, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(found ? found - p : -1, c.expected) << "case with " << c.bytes.size() << " bytes";
    }
}

TEST(StartCode, FindsAStartCodeCutAtTheEnd)
{
    // Here the expected offset is that of the first zero of the code, not of the byte behind it. A
    // complete 00 00 01 at the very end counts as well, since FindStartCode finds nothing with no
    // bytes following.
    struct Case {
        std::string bytes;
        int expected;
    } cases[] = {
        {std::string("\x12\0\0", 3), 1},
        {std::string("\x12\0\0\1", 4), 1},
        {std::string("\x12\x34\0", 3), 2},
        {std::string("\x12\x34", 2), -1},
        {std::string(), -1},
        {std::string("\0\x34\1", 3), -1},
    };
    for (const Case& c : cases) {
        const BYTE* p = reinterpret_cast<const BYTE*>(c.bytes.data());
        const BYTE* found = FindStartCodeTail(p, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(found ? found - p : -1, c.expected) << "case with " << c.bytes.size() << " bytes";
    }
}

}  // namespace
