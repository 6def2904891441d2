/*
 * Supplies the default settings, corrects a stored block for use, and moves the block to and from
 * the per-user registry and an IStream. The registry holds the raw bytes of the whole block, the
 * stream a count and selected words. Neither reader checks ranges, so a loaded block needs
 * EffectiveH265Settings before its numbers can be relied on. Both readers fill local buffers first
 * and touch the caller's block only once all the data has arrived.
 */
#include "h265/iencodermf/h265_settings.h"

#include <cmath>
#include <cstring>

#include "common/system/lasterror.h"

H265EncoderSettings DefaultH265Settings()
{
    // Zeroes the words not set below, so that two default blocks also agree byte for byte in
    // SameH265SettingsBytes.
    H265EncoderSettings s{};
    s.QualityFactor = 28;
    s.IFrameInterval = 12;
    s.PFrameInterval = 1;
    s.FrameRate = -1.0f;
    s.EnableRateControl = 0;
    s.BitRate = 2500000;
    s.OutputFormat = H265FORMAT_AUTO;
    s.Reserved11 = 1;
    s.IFrameIntervalUnit = H265INTERVALUNIT_PFRAME;
    return s;
}

// Compares representation, not value: frame rates of 0.0 and -0.0 count as different, and two NaNs
// with the same bits as equal.
bool SameH265SettingsBytes(const H265EncoderSettings& a, const H265EncoderSettings& b)
{
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c): bytes are the point
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Corrects each field on its own in a copy, so one bad number does not discard the rest and the
// stored block keeps what it had.
H265EncoderSettings EffectiveH265Settings(const H265EncoderSettings& stored)
{
    const H265EncoderSettings defaults = DefaultH265Settings();
    H265EncoderSettings s = stored;
    if (s.QualityFactor < MIN_QUALITY_FACTOR || s.QualityFactor > MAX_QUALITY_FACTOR) {
        s.QualityFactor = defaults.QualityFactor;
    }
    if (s.IFrameIntervalUnit != H265INTERVALUNIT_PFRAME && s.IFrameIntervalUnit != H265INTERVALUNIT_FRAME) {
        s.IFrameIntervalUnit = defaults.IFrameIntervalUnit;
    }
    // The frame limit serves for either unit here, while put_IFrameInterval picks its limit by
    // unit.
    if (s.IFrameInterval < 0 || s.IFrameInterval > MAX_IFRAME_INTERVAL_FRAMES) {
        s.IFrameInterval = defaults.IFrameInterval;
    }
    if (s.PFrameInterval < 0) {
        s.PFrameInterval = defaults.PFrameInterval;
    } else if (s.PFrameInterval > MAX_PFRAME_INTERVAL) {
        s.PFrameInterval = MAX_PFRAME_INTERVAL;  // as the property reports it
    }
    // Only NaN and infinity are replaced; the default of -1 is finite and passes.
    if (!std::isfinite(s.FrameRate)) {
        s.FrameRate = defaults.FrameRate;
    }
    if (s.BitRate < MIN_BIT_RATE || s.BitRate > MAX_BIT_RATE) {
        s.BitRate = defaults.BitRate;
    }
    if (s.OutputFormat < H265FORMAT_AUTO || s.OutputFormat > H265FORMAT_MAIN_HVC1) {
        s.OutputFormat = H265FORMAT_AUTO;
    }
    s.EnableRateControl = s.EnableRateControl ? 1 : 0;
    return s;
}

namespace {

// An open registry key, closed with its owner.
class RegistryKey {
public:
    // Closes the key on each way out of the functions that use it. Open is meant to be called once
    // per object, since a second call would overwrite the handle without closing it.
    ~RegistryKey()
    {
        if (m_hKey) {
            RegCloseKey(m_hKey);
        }
    }
    LONG Open(REGSAM access)
    {
        LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, H265_SETTINGS_KEY, 0, access, &m_hKey);
        // Any failure to open leads to an attempt to create the key, so even a first read can
        // leave an empty key behind. A key made here is opened with full access, whatever was
        // asked for.
        if (rc != ERROR_SUCCESS) {
            m_hKey = nullptr;
            rc = RegCreateKeyExW(HKEY_CURRENT_USER, H265_SETTINGS_KEY, 0, const_cast<wchar_t*>(L""), 0,
                                 KEY_ALL_ACCESS, nullptr, &m_hKey, nullptr);
            if (rc != ERROR_SUCCESS) {
                // Keeps the destructor from closing a handle that was never opened.
                m_hKey = nullptr;
            }
        }
        return rc;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// For example, ERROR_ACCESS_DENIED, 5, becomes 0x80070005.
HRESULT FromWin32(LONG rc)
{
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
}

HRESULT WriteExactly(IStream* pStream, const void* p, ULONG n)
{
    ULONG written = 0;
    const HRESULT hr = pStream->Write(p, n, &written);
    if (FAILED(hr)) {
        return hr;
    }
    // A stream may report success after taking fewer bytes; that counts as a failure here.
    return written == n ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT ReadExactly(IStream* pStream, void* p, ULONG n)
{
    ULONG read = 0;
    const HRESULT hr = pStream->Read(p, n, &read);
    if (FAILED(hr)) {
        return hr;
    }
    // Reaching the end of the stream early is not an error to IStream, so the byte count has to be
    // compared.
    return read == n ? S_OK : STG_E_READFAULT;
}

}  // namespace

HRESULT ReadH265SettingsFromRegistry(H265EncoderSettings* pSettings)
{
    RegistryKey key;
    const LONG rc = key.Open(KEY_READ);
    if (rc != ERROR_SUCCESS) {
        return FromWin32(rc);
    }
    // A local block, because the query may fill it before the type or size proves wrong.
    H265EncoderSettings stored{};
    DWORD type = 0;
    DWORD size = sizeof(stored);
    // Only a binary value of exactly the block's size is accepted. Anything else leaves *pSettings
    // alone and still returns S_OK, so the caller must fill in defaults beforehand.
    if (RegQueryValueExW(key.Get(), H265_SETTINGS_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                         &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof(stored)) {
        *pSettings = stored;
    }
    return S_OK;
}

HRESULT WriteH265SettingsToRegistry(const H265EncoderSettings& settings)
{
    RegistryKey key;
    const LONG rc = key.Open(KEY_ALL_ACCESS);
    if (rc != ERROR_SUCCESS) {
        return FromWin32(rc);
    }
    return FromWin32(RegSetValueExW(key.Get(), H265_SETTINGS_VALUE, 0, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(&settings), sizeof(settings)));
}

HRESULT WriteH265SettingsToStream(IStream* pStream, const H265EncoderSettings& settings)
{
    uint32_t words[10];
    words[0] = SETTINGS_STREAM_COUNT;
    // Copies nine consecutive words starting at QualityFactor, so the order of those fields in the
    // structure is also the stream's format.
    std::memcpy(&words[1], &settings.QualityFactor, 9 * sizeof(uint32_t));
    // The stream is 12 words, 48 bytes: the count, the nine fields, a zero and the interval unit.
    const uint32_t tail[2] = {0, static_cast<uint32_t>(settings.IFrameIntervalUnit)};
    HRESULT hr = WriteExactly(pStream, words, sizeof(words));
    if (SUCCEEDED(hr)) {
        hr = WriteExactly(pStream, tail, sizeof(tail));
    }
    return hr;
}

HRESULT ReadH265SettingsFromStream(IStream* pStream, H265EncoderSettings* pSettings)
{
    uint32_t count = 0;
    HRESULT hr = ReadExactly(pStream, &count, sizeof(count));
    if (FAILED(hr)) {
        return hr;
    }
    // A shorter record is not an error: the settings stay as they are and its words are left
    // unread. A larger count is accepted, but only the 11 words known here are read.
    if (count < SETTINGS_STREAM_COUNT) {
        return S_OK;
    }
    uint32_t words[11];
    hr = ReadExactly(pStream, words, sizeof(words));
    if (FAILED(hr)) {
        return hr;
    }
    std::memcpy(&pSettings->QualityFactor, words, 9 * sizeof(uint32_t));
    // words[9] is the zero written ahead of the unit and is skipped.
    pSettings->IFrameIntervalUnit = static_cast<int32_t>(words[10]);
    return S_OK;
}
