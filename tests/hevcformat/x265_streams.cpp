/*
 * Runs ffmpeg in a scratch folder to encode a stream, copy it into an MP4 and trace its headers,
 * then gathers the results in one X265Stream. A failed command is reported only through messages,
 * so callers check that before they use the rest. The splitters need no ffmpeg: they cut Annex B
 * bytes into units, and those into access units.
 */
#include "tests/hevcformat/x265_streams.h"

#include <regex>
#include <sstream>

namespace {

// Only the first VPS, SPS and PPS count; everything that trace_headers prints outside them is passed over.
void ParseTrace(const std::string& output, X265Stream& stream)
{
    // A field line has a number right after the bracket and a title has a non-digit there, so no
    // line matches both patterns.
    static const std::regex field(R"(^\[trace_headers @ [^\]]*\] \d+\s+(\S+)\s+[01]*\s*= (-?\d+)\s*$)");
    static const std::regex title(R"(^\[trace_headers @ [^\]]*\] (\D.*?)\s*$)");
    std::istringstream lines(output);
    TracedFields* section = nullptr;
    bool seen[3] = {};
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, match, field)) {
            if (section)
                (*section)[match[1]] = std::stoll(match[2]);
        } else if (std::regex_match(line, match, title)) {
            const std::string name = match[1];
            // Any title closes the open section, so the fields of a slice or a repeated SPS cannot
            // overwrite those of the first set.
            section = nullptr;
            const int kind = name == "Video Parameter Set"      ? 0
                             : name == "Sequence Parameter Set" ? 1
                             : name == "Picture Parameter Set"  ? 2
                                                                : -1;
            if (kind >= 0 && !seen[kind]) {
                seen[kind] = true;
                section = kind == 0 ? &stream.vps : kind == 1 ? &stream.sps : &stream.pps;
            }
        }
    }
}

Bytes FindHvcC(const Bytes& mp4)
{
    for (size_t i = 4; i + 4 <= mp4.size(); ++i) {
        if (mp4[i] == 'h' && mp4[i + 1] == 'v' && mp4[i + 2] == 'c' && mp4[i + 3] == 'C') {
            const size_t size =
                size_t{mp4[i - 4]} << 24 | size_t{mp4[i - 3]} << 16 | size_t{mp4[i - 2]} << 8 | mp4[i - 1];
            // The size counts the 8-byte box header, so a box of size 31 yields 23 bytes. A chance
            // "hvcC" whose size runs past the end is skipped and the search goes on.
            if (size >= 8 && i - 4 + size <= mp4.size())
                return Bytes(mp4.begin() + static_cast<long>(i) + 4,
                             mp4.begin() + static_cast<long>(i - 4 + size));
        }
    }
    return {};
}

}  // namespace

X265Stream EncodeWithX265(const std::string& size, const std::string& pixelFormat, const std::string& params,
                          int frames, const std::string& extraFile, const std::string& extraContent)
{
    const ScratchFolder folder;
    if (!extraFile.empty())
        folder.Write(extraFile,
                     std::span(reinterpret_cast<const uint8_t*>(extraContent.data()), extraContent.size()));
    // Chained with &&, so a failing step stops the later ones and its exit status reaches the
    // check below.
    const ProgramResult result = folder.Run(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size + ":rate=25 -frames:v " +
        std::to_string(frames) + " -pix_fmt " + pixelFormat + " -c:v libx265 -x265-params 'log-level=error:" +
        params + "' -f hevc s.265 && ffmpeg -nostdin -v error -i s.265 -c copy -tag:v hvc1 s.mp4 && " +
        "ffmpeg -nostdin -loglevel trace -i s.265 -c copy -bsf:v trace_headers -f null - 2>trace.txt");
    X265Stream stream;
    if (result.exitStatus != 0)
        stream.messages = "ffmpeg failed: " + result.output;
    stream.annexB = folder.Read("s.265");
    const Bytes trace = folder.Read("trace.txt");
    ParseTrace(std::string(trace.begin(), trace.end()), stream);
    stream.hvcC = FindHvcC(folder.Read("s.mp4"));
    return stream;
}

// The spans point into the caller's buffer, which must outlive them.
std::vector<std::span<const uint8_t>> SplitNalUnits(std::span<const uint8_t> stream)
{
    // Every 00 00 01 starts a unit; zeros in front of it belong to no unit.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1)
            starts.push_back(i + 3);
    }
    std::vector<std::span<const uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : stream.size();
        // Drops the extra zero of a four-byte start code as well as padding; a NAL unit never ends
        // in a zero byte, so nothing of it is lost.
        while (end > starts[k] && stream[end - 1] == 0)
            --end;
        units.push_back(stream.subspan(starts[k], end - starts[k]));
    }
    return units;
}

std::vector<Bytes> SplitAccessUnits(std::span<const uint8_t> stream)
{
    std::vector<Bytes> accessUnits;
    bool sawPicture = false;
    for (const auto unit : SplitNalUnits(stream)) {
        // The type sits above the lowest bit of the first header byte: 0x40 >> 1 is 32, a VPS.
        const int type = unit[0] >> 1;
        const bool vcl = type < 32;
        // The top bit after the two-byte header is first_slice_segment_in_pic_flag; further slices
        // of the same picture have it clear.
        const bool startsPicture = vcl && unit.size() > 2 && (unit[2] & 0x80);
        const bool prefix = type == 32 || type == 33 || type == 34 || type == 35 || type == 39 ||
                            (type >= 41 && type <= 44) || (type >= 48 && type <= 55);
        // A break needs a picture already seen, so VPS, SPS, PPS and the first slice stay
        // together, and the next parameter set or first slice opens a new access unit. A suffix
        // SEI (40) is no prefix and stays with the picture before it.
        if (accessUnits.empty() || (sawPicture && (prefix || startsPicture))) {
            accessUnits.emplace_back();
            sawPicture = false;
        }
        sawPicture = sawPicture || vcl;
        Bytes& au = accessUnits.back();
        au.insert(au.end(), {0, 0, 0, 1});
        au.insert(au.end(), unit.begin(), unit.end());
    }
    return accessUnits;
}
