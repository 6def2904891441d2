/*
 * Holds the encoder's settings block in memory and lets callers read, change, save and load it.
 * The constructor fills the block with defaults and lets the registry value replace them. Setters
 * change memory alone, so a change outlives the object only through WriteToRegistry or the stream.
 * Blocks loaded from either place are taken over without range checks; EffectiveH265Settings makes
 * a corrected copy. Each access holds m_csTransform, which is recursive because some setters call
 * a helper that locks it again.
 */
#include "h265/iencodermf/h265_encoder.h"

#include <cstring>

#include "common/baseclasses/combase.h"
#include "common/system/cpu.h"
#include "common/trace/trace.h"
#include "h265/iencodermf/guids.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr int SSE41_LEVEL = 4;
constexpr wchar_t VERSION_TEXT[] = L"1.0";
constexpr wchar_t DESCRIPTION_TEXT[] = L"KOVA MF H265 Codec";
constexpr long DEFAULT_KEY_FRAME_RATE = 20;

// Copies a UTF-16 text with its terminator into a caller's buffer of *pcb bytes, cut to fit.
void CopyInfoText(const wchar_t* text, int bytes, LPWSTR out, const int* pcb)
{
    // Without a size the whole text is copied, so the caller's buffer must hold all its bytes,
    // terminator included.
    if (!pcb) {
        std::memcpy(out, text, bytes);
        return;
    }
    // Two bytes are one UTF-16 unit, the least that can hold a terminator; a smaller or negative
    // size leaves the buffer untouched.
    if (*pcb < 2) {
        return;
    }
    const int n = *pcb < bytes ? *pcb : bytes;
    std::memcpy(out, text, n);
    // Ends the text in the last whole character of the buffer, not of the text. "1.0" takes 8
    // bytes: with *pcb 6, three characters are copied and out[2] is cleared, leaving "1."; with
    // *pcb 20 the whole text fits and out[9] is cleared. *pcb must therefore be the buffer's true
    // size.
    out[*pcb / 2 - 1] = 0;
}

}  // namespace

CH265Encoder::CH265Encoder(IUnknown* pOwner, HRESULT* phr) : CPersistStream(pOwner, phr)
{
    TracePrintf("\n265E(%p), Built 5/13/2014", static_cast<void*>(this));
    if (GetCpuFeatureLevel() >= SSE41_LEVEL) {
        // Defaults come first because the registry reader leaves the block alone when the value is
        // absent or has the wrong type or size. Its result can be ignored for the same reason.
        m_Settings = DefaultH265Settings();
        ReadH265SettingsFromRegistry(&m_Settings);
    } else {
        TracePrintf(
            "\n265E: Error! The processor in this computer does not have SSE4 support. You need a "
            "computer with SSE4 support to encode H265/HEVC video");
        if (phr) {
            *phr = KVMM_E_SSE4_NOT_AVAILABLE;
        }
    }
}

CH265Encoder::~CH265Encoder()
{
    TracePrintf("\n~265E(%p) ", static_cast<void*>(this));
}

// Returns by value, so the caller can go on using the copy after the lock is released while
// setters change the block.
H265EncoderSettings CH265Encoder::GetSettings()
{
    Guard lock(m_csTransform);
    return m_Settings;
}

// IKMMFH265Encoder

STDMETHODIMP CH265Encoder::ResetToDefaults(eH265APILEVEL /*ApiLevel*/)
{
    // Only the block in memory is reset; the registry value stays until WriteToRegistry is called.
    Guard lock(m_csTransform);
    m_Settings = DefaultH265Settings();
    return S_OK;
}

STDMETHODIMP CH265Encoder::WriteToRegistry()
{
    Guard lock(m_csTransform);
    return WriteH265SettingsToRegistry(m_Settings);
}

// Every getter but Capability answers a NULL pointer with E_INVALIDARG.
template <class Value, class Word>
HRESULT CH265Encoder::ReadWord(Value* pVal, Word H265EncoderSettings::*word)
{
    // Checked before the lock, so a bad call never waits for a thread that holds it.
    if (!pVal) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    *pVal = static_cast<Value>(m_Settings.*word);
    return S_OK;
}

// The range is compared unsigned, so that a negative number lies above any of them.
template <class Word>
HRESULT CH265Encoder::WriteWordInRange(Word H265EncoderSettings::*word, long newVal, unsigned long low,
                                       unsigned long high)
{
    // For example, -1 becomes 4294967295 and fails the upper test, even for a property whose low
    // bound is 0.
    const auto value = static_cast<unsigned long>(newVal);
    if (value < low || value > high) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    m_Settings.*word = static_cast<Word>(newVal);
    return S_OK;
}

template <class Word>
HRESULT CH265Encoder::ChangeWordInRange(Word H265EncoderSettings::*word, long newVal, unsigned long low,
                                        unsigned long high)
{
    // Held across the comparison and the write, so the word cannot change in between. The equality
    // test lets a caller write back what it has just read, even when a loaded block holds a number
    // outside the range.
    Guard lock(m_csTransform);
    return newVal == m_Settings.*word ? S_OK : WriteWordInRange(word, newVal, low, high);
}

STDMETHODIMP CH265Encoder::get_QualityFactor(long* pVal)
{
    return ReadWord(pVal, &H265EncoderSettings::QualityFactor);
}

STDMETHODIMP CH265Encoder::put_QualityFactor(long newVal)
{
    return WriteWordInRange(&H265EncoderSettings::QualityFactor, newVal, MIN_QUALITY_FACTOR,
                            MAX_QUALITY_FACTOR);
}

STDMETHODIMP CH265Encoder::get_IFrameInterval(long* pVal)
{
    return ReadWord(pVal, &H265EncoderSettings::IFrameInterval);
}

STDMETHODIMP CH265Encoder::put_IFrameInterval(long newVal)
{
    // Taken before the unit is read, so that another thread cannot switch the unit between
    // choosing the limit and storing the interval. The limit follows the unit in force now, so a
    // caller changing both should set the unit first.
    Guard lock(m_csTransform);
    const long limit = m_Settings.IFrameIntervalUnit == H265INTERVALUNIT_FRAME ? MAX_IFRAME_INTERVAL_FRAMES
                                                                               : MAX_IFRAME_INTERVAL_PFRAMES;
    return ChangeWordInRange(&H265EncoderSettings::IFrameInterval, newVal, 0, limit);
}

STDMETHODIMP CH265Encoder::get_IFrameIntervalUnit(eH265FRAMEINTERVALUNIT* pVal)
{
    return ReadWord(pVal, &H265EncoderSettings::IFrameIntervalUnit);
}

STDMETHODIMP CH265Encoder::put_IFrameIntervalUnit(eH265FRAMEINTERVALUNIT newVal)
{
    // The interval is neither converted nor checked again when the unit changes.
    return ChangeWordInRange(&H265EncoderSettings::IFrameIntervalUnit, newVal, H265INTERVALUNIT_PFRAME,
                             H265INTERVALUNIT_FRAME);
}

STDMETHODIMP CH265Encoder::get_PFrameInterval(long* pVal)
{
    if (!pVal) {
        return E_INVALIDARG;
    }
    Guard lock(m_csTransform);
    // A stored value above the range is reported, and kept, as the largest one.
    if (static_cast<uint32_t>(m_Settings.PFrameInterval) > MAX_PFRAME_INTERVAL) {
        // Negative numbers get here too, since the test is unsigned, but they become the default:
        // a stored -5 is reported as 1 and stays 1. This getter writes to the block, which is why
        // it does not use ReadWord.
        m_Settings.PFrameInterval =
            m_Settings.PFrameInterval < 0 ? DefaultH265Settings().PFrameInterval : MAX_PFRAME_INTERVAL;
    }
    *pVal = m_Settings.PFrameInterval;
    return S_OK;
}

STDMETHODIMP CH265Encoder::put_PFrameInterval(long newVal)
{
    return WriteWordInRange(&H265EncoderSettings::PFrameInterval, newVal, 0, MAX_PFRAME_INTERVAL);
}

STDMETHODIMP CH265Encoder::get_FrameRate(float* pVal)
{
    return ReadWord(pVal, &H265EncoderSettings::FrameRate);
}

STDMETHODIMP CH265Encoder::put_FrameRate(float newVal)
{
    Guard lock(m_csTransform);
    // Any float is stored, NaN and infinity included; EffectiveH265Settings swaps a non-finite one
    // for the default.
    m_Settings.FrameRate = newVal;
    return S_OK;
}

STDMETHODIMP CH265Encoder::get_EnableRateControl(VARIANT_BOOL* pVal)
{
    if (!pVal) {
        return E_INVALIDARG;
    }
    // ReadWord would hand out the stored 1, whereas automation expects VARIANT_TRUE, which is -1.
    Guard lock(m_csTransform);
    *pVal = m_Settings.EnableRateControl ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

STDMETHODIMP CH265Encoder::put_EnableRateControl(VARIANT_BOOL newVal)
{
    Guard lock(m_csTransform);
    // Only the low 16 bits count, whatever a caller leaves above them.
    m_Settings.EnableRateControl = (static_cast<uint16_t>(newVal) != 0) ? 1 : 0;
    return S_OK;
}

STDMETHODIMP CH265Encoder::get_BitRate(long* pVal)
{
    return ReadWord(pVal, &H265EncoderSettings::BitRate);
}

STDMETHODIMP CH265Encoder::put_BitRate(long newVal)
{
    TracePrintf("\n put_BitRate %d ", static_cast<int>(newVal));
    return WriteWordInRange(&H265EncoderSettings::BitRate, newVal, MIN_BIT_RATE, MAX_BIT_RATE);
}

STDMETHODIMP CH265Encoder::get_OutputFormat(eH265OUTPUTFORMAT* pVal)
{
    return ReadWord(pVal, &H265EncoderSettings::OutputFormat);
}

STDMETHODIMP CH265Encoder::put_OutputFormat(eH265OUTPUTFORMAT newVal)
{
    Guard lock(m_csTransform);
    // Stored unchecked; EffectiveH265Settings turns an unknown format into H265FORMAT_AUTO.
    m_Settings.OutputFormat = newVal;
    return S_OK;
}

// IAMVideoCompression

STDMETHODIMP CH265Encoder::GetInfo(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription,
                                   int* pcbDescription, long* pDefaultKeyFrameRate,
                                   long* /*pDefaultPFramesPerKey*/, double* /*pDefaultQuality*/,
                                   long* pCapabilities)
{
    // A caller asks for the sizes first, with null text pointers, and then passes buffers. Sizes
    // are in bytes with the terminator: 8 for the version, 38 for the description. When a buffer
    // is given, its size is only read, never updated.
    if (!pszVersion && pcbVersion) {
        *pcbVersion = sizeof(VERSION_TEXT);
    }
    if (!pszDescription && pcbDescription) {
        *pcbDescription = sizeof(DESCRIPTION_TEXT);
    }
    if (pszVersion) {
        CopyInfoText(VERSION_TEXT, sizeof(VERSION_TEXT), pszVersion, pcbVersion);
    }
    if (pszDescription) {
        CopyInfoText(DESCRIPTION_TEXT, sizeof(DESCRIPTION_TEXT), pszDescription, pcbDescription);
    }
    if (pDefaultKeyFrameRate) {
        *pDefaultKeyFrameRate = DEFAULT_KEY_FRAME_RATE;
    }
    if (pCapabilities) {
        *pCapabilities = CompressionCaps_CanKeyFrame | CompressionCaps_CanBFrame;
    }
    return S_OK;
}

// IPersistStream

STDMETHODIMP CH265Encoder::GetClassID(CLSID* pClsid)
{
    // Persistence answers a null pointer with E_POINTER, unlike the property getters. The
    // identifier is the transform's, since that is the class COM must create to load the stream.
    if (!pClsid) {
        return E_POINTER;
    }
    *pClsid = CLSID_KMMFH265Encoder;
    return S_OK;
}

HRESULT CH265Encoder::WriteToStream(IStream* pStream)
{
    Guard lock(m_csTransform);
    return WriteH265SettingsToStream(pStream, m_Settings);
}

HRESULT CH265Encoder::ReadFromStream(IStream* pStream)
{
    // The lock spans the stream's I/O, so other callers wait for it. A failed read leaves the
    // block as it was.
    Guard lock(m_csTransform);
    return ReadH265SettingsFromStream(pStream, &m_Settings);
}

int CH265Encoder::SizeMax()
{
    // What follows the version text, which the base class writes and counts.
    return SETTINGS_STREAM_SIZE - SETTINGS_VERSION_TEXT_SIZE;
}
