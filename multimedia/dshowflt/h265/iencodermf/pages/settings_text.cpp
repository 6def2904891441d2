/*
 * Turns encoder settings into the short texts and list positions that a dialog displays, and turns
 * a picked entry or typed text back into a value. The functions work from their arguments and
 * constant tables alone, so no call order matters. Group length and picture layout are worked out
 * separately from the same three numbers, so a change to the counting rule has to be made in both.
 */
#include "h265/iencodermf/pages/settings_text.h"

#include <cstdio>
#include <cwchar>

#include "h265/iencodermf/h265_settings.h"

namespace {

constexpr int FRAME_COUNT_IN_LAYOUT = 40;

}  // namespace

const wchar_t* FormatName(int id)
{
    for (const FormatEntry& f : FORMATS) {
        if (f.id == id) {
            return f.name;
        }
    }
    return L"";
}

std::wstring GopText(int unit, int iFrameInterval, int pFrameInterval)
{
    wchar_t text[51];
    if (iFrameInterval == 0) {
        return L"One I frame only for whole video";
    }
    if (unit == H265INTERVALUNIT_FRAME) {
        swprintf(text, 51, L"Group Of Picture length: %2d", iFrameInterval);
    } else {
        const int length = (pFrameInterval > 0 && iFrameInterval > 1)
                               ? (iFrameInterval - 1) * (pFrameInterval + 1) + 1
                               : iFrameInterval;
        swprintf(text, 51, L"GOP length: %2d", length);
    }
    return text;
}

std::wstring FramesLayoutText(int unit, int iFrameInterval, int pFrameInterval)
{
    std::wstring text = L"Frames Layout:\n";
    int written = 0;
    auto put = [&](wchar_t letter) {
        text += letter;
        text += L' ';
        ++written;
    };
    const int bPictures = pFrameInterval < 0 ? 0 : pFrameInterval;
    // 0 is one group that never ends.
    const int interval = iFrameInterval < 0 ? 0 : iFrameInterval;
    const bool inFrames = unit == H265INTERVALUNIT_FRAME;
    // Each pass writes at least its I, so the loop ends even when an interval of 1 leaves no room
    // for a P. Four in frames with one B gives I P B P, then the next I.
    while (written < FRAME_COUNT_IN_LAYOUT) {
        put(L'I');
        // In frames a group holds `interval` pictures; in P frames one I and interval - 1 anchors, each
        // with all its B pictures.
        int pictures = 1;
        int anchors = 0;
        auto groupFull = [&] { return interval != 0 && inFrames && pictures >= interval; };
        while (written < FRAME_COUNT_IN_LAYOUT && !groupFull() &&
               (inFrames || interval == 0 || anchors < interval - 1)) {
            put(L'P');
            ++pictures;
            ++anchors;
            for (int i = 0; i < bPictures && written < FRAME_COUNT_IN_LAYOUT && !groupFull(); ++i) {
                put(L'B');
                ++pictures;
            }
        }
    }
    return text;
}

int FrameRateIndex(float rate)
{
    // Written as a negation so that NaN also lands on entry 0.
    if (!(rate >= FRAME_RATES[1])) {
        return 0;
    }
    int index = 1;
    // Relies on the rates ascending from entry 1: for 29 the last match is 25, as 29.97 is already
    // above it.
    for (int i = 1; i < FRAME_RATE_COUNT; ++i) {
        if (FRAME_RATES[i] <= rate) {
            index = i;
        }
    }
    return index;
}

float FrameRateOfIndex(int index)
{
    return index > 0 && index < FRAME_RATE_COUNT ? FRAME_RATES[index] : -1.0f;
}

int BitRateOfText(const wchar_t* text)
{
    // Compared before the multiplication, which a long run of digits would overflow.
    const long long kbits = wcstoll(text, nullptr, 10);
    if (kbits <= 0 || kbits > static_cast<long long>(MAX_BIT_RATE / 1000) ||
        kbits * 1000 < static_cast<long long>(MIN_BIT_RATE)) {
        return 0;
    }
    return static_cast<int>(kbits * 1000);
}

BOOL KeepOnlyDigits(wchar_t* text)
{
    // The write position never passes the read position, so the text can be rewritten while it is
    // read: "-1a2" becomes "-12".
    wchar_t* out = text;
    BOOL removed = FALSE;
    for (const wchar_t* in = text; *in; ++in) {
        if ((*in >= L'0' && *in <= L'9') || (*in == L'-' && in == text)) {
            *out++ = *in;
        } else {
            removed = TRUE;
        }
    }
    *out = 0;
    return removed;
}
