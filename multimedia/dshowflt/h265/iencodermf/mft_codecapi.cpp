// The standard codec-property interface over the settings: bit rate, quality and rate-control mode.
#include <codecapi.h>
#include <vfwmsgs.h>

#include "h265/iencodermf/mft_encoder.h"

namespace {

// Answers a host's codec-property calls by mapping the GUID it passes to one of a few properties,
// then reading the encoder settings or calling their setters. The same lookup serves every query,
// so the methods agree on which GUIDs are known. Reads copy the settings under the transform lock
// into unsigned 32-bit VARIANTs. Writes take an integer VARIANT of any width, check its range and
// hand it to the settings object's put_ methods, whose result goes back to the host.
enum class CodecProperty { None, MeanBitRate, MinBitRate, Quality, RateControlMode };

// CODECAPI_AVEncCommonMeanBitRate, ...MinBitRate, ...Quality, ...QualityVsSpeed and ...RateControlMode, with
// the platform's numbers: its own names go through __uuidof, which the toolchain leaves undefined once the
// DirectShow headers are in.
constexpr GUID API_MEAN_BIT_RATE = {
    0xF7222374, 0x2144, 0x4815, {0xB5, 0x50, 0xA3, 0x7F, 0x8E, 0x12, 0xEE, 0x52}};
constexpr GUID API_MIN_BIT_RATE = {
    0x101405B2, 0x2083, 0x4034, {0xA8, 0x06, 0xEF, 0xBE, 0xDD, 0xD7, 0xC9, 0xFF}};
constexpr GUID API_QUALITY = {0xFCBF57A3, 0x7EA5, 0x4B0C, {0x96, 0x44, 0x69, 0xB4, 0x0C, 0x39, 0xC3, 0x91}};
constexpr GUID API_QUALITY_VS_SPEED = {
    0x98332DF8, 0x03CD, 0x476B, {0x89, 0xFA, 0x3F, 0x9E, 0x44, 0x2D, 0xEC, 0x9F}};
constexpr GUID API_RATE_CONTROL_MODE = {
    0x1C0608E9, 0x370C, 0x4710, {0x8A, 0x58, 0xCB, 0x61, 0x81, 0xC4, 0x24, 0x23}};

// An unlisted GUID gives None, which each caller turns into its own answer: S_FALSE, E_NOTIMPL or
// E_INVALIDARG.
CodecProperty Find(const GUID& api)
{
    if (api == API_MEAN_BIT_RATE) {
        return CodecProperty::MeanBitRate;
    }
    if (api == API_MIN_BIT_RATE) {
        return CodecProperty::MinBitRate;
    }
    // Both GUIDs lead to the one quality factor, so setting either changes what GetValue returns
    // for the other.
    if (api == API_QUALITY || api == API_QUALITY_VS_SPEED) {
        return CodecProperty::Quality;
    }
    if (api == API_RATE_CONTROL_MODE) {
        return CodecProperty::RateControlMode;
    }
    return CodecProperty::None;
}

// The value of an integer VARIANT when it lies in 0 ... 0xFFFFFFFF, the range of every property here. Only
// the value counts, never the bits of another member.
bool ReadUnsigned(const VARIANT& v, ULONG* pValue)
{
    // Held as signed 64 bits so that a negative input stays negative: a VT_I4 of -1 is refused
    // below instead of turning into 0xFFFFFFFF.
    LONGLONG value = 0;
    switch (v.vt) {
    case VT_I1: value = v.cVal; break;
    case VT_UI1: value = v.bVal; break;
    case VT_I2: value = v.iVal; break;
    case VT_UI2: value = v.uiVal; break;
    case VT_I4: value = v.lVal; break;
    case VT_UI4: value = v.ulVal; break;
    case VT_INT: value = v.intVal; break;
    case VT_UINT: value = v.uintVal; break;
    case VT_I8: value = v.llVal; break;
    // Compared while still unsigned, so the cast to a signed type that follows cannot change the
    // value.
    case VT_UI8:
        if (v.ullVal > MAXDWORD) {
            return false;
        }
        value = static_cast<LONGLONG>(v.ullVal);
        break;
    default: return false;
    }
    if (value < 0 || value > LONGLONG{MAXDWORD}) {
        return false;
    }
    *pValue = static_cast<ULONG>(value);
    return true;
}

// VariantInit frees nothing, so the VARIANT passed in must not own a string or an object.
void SetUI4(VARIANT* v, ULONG value)
{
    VariantInit(v);
    v->vt = VT_UI4;
    v->ulVal = value;
}

}  // namespace

STDMETHODIMP CMFH265EncVideo::IsSupported(const GUID* Api)
{
    if (!Api) {
        return E_POINTER;
    }
    return Find(*Api) != CodecProperty::None ? S_OK : S_FALSE;
}

STDMETHODIMP CMFH265EncVideo::IsModifiable(const GUID* Api)
{
    if (!Api) {
        return E_POINTER;
    }
    switch (Find(*Api)) {
    case CodecProperty::None: return E_NOTIMPL;
    // Known but fixed: SetValue gives the same S_FALSE for this property.
    case CodecProperty::MinBitRate: return S_FALSE;
    default: return S_OK;
    }
}

STDMETHODIMP CMFH265EncVideo::GetParameterRange(const GUID* Api, VARIANT* ValueMin, VARIANT* ValueMax,
                                                VARIANT* SteppingDelta)
{
    if (!Api || !ValueMin || !ValueMax || !SteppingDelta) {
        return E_POINTER;
    }
    switch (Find(*Api)) {
    case CodecProperty::Quality:
        // The encoder's scale runs the other way: the largest number is the least quality.
        SetUI4(ValueMin, 51);
        SetUI4(ValueMax, 1);
        SetUI4(SteppingDelta, 1);
        return S_OK;
    case CodecProperty::RateControlMode:
        SetUI4(ValueMin, eAVEncCommonRateControlMode_CBR);
        SetUI4(ValueMax, eAVEncCommonRateControlMode_Quality);
        SetUI4(SteppingDelta, 1);
        return S_OK;
    // The two bit rates end here along with unknown GUIDs, so IsSupported can return S_OK for a
    // property that has no range.
    default: return E_INVALIDARG;
    }
}

STDMETHODIMP CMFH265EncVideo::GetParameterValues(const GUID* Api, VARIANT** Values, ULONG* ValuesCount)
{
    if (!Api || !Values || !ValuesCount) {
        return E_POINTER;
    }
    // The error code for quality tells the host that the values form a linear range, to be read
    // with GetParameterRange; no list is allocated and the outputs stay untouched.
    return Find(*Api) == CodecProperty::Quality ? VFW_E_CODECAPI_LINEAR_RANGE : E_INVALIDARG;
}

STDMETHODIMP CMFH265EncVideo::GetValue(const GUID* Api, VARIANT* Value)
{
    if (!Api || !Value) {
        return E_POINTER;
    }
    Guard lock(m_csTransform);
    switch (Find(*Api)) {
    case CodecProperty::MeanBitRate: SetUI4(Value, m_Settings.BitRate); return S_OK;
    case CodecProperty::MinBitRate: SetUI4(Value, 1); return S_OK;
    case CodecProperty::Quality: SetUI4(Value, static_cast<ULONG>(m_Settings.QualityFactor)); return S_OK;
    case CodecProperty::RateControlMode:
        // The settings hold only an on/off switch, so a host that set PeakConstrainedVBR reads
        // back CBR.
        SetUI4(Value, m_Settings.EnableRateControl ? eAVEncCommonRateControlMode_CBR
                                                   : eAVEncCommonRateControlMode_Quality);
        return S_OK;
    default: VariantInit(Value); return E_NOTIMPL;
    }
}

STDMETHODIMP CMFH265EncVideo::SetValue(const GUID* Api, VARIANT* Value)
{
    if (!Api || !Value) {
        return E_POINTER;
    }
    const CodecProperty property = Find(*Api);
    if (property == CodecProperty::None) {
        return E_NOTIMPL;
    }
    // Returned before the value is looked at, so even a VARIANT of an unsuitable type gets S_FALSE
    // and nothing changes.
    if (property == CodecProperty::MinBitRate) {
        return S_FALSE;
    }
    ULONG value = 0;
    if (!ReadUnsigned(*Value, &value)) {
        return E_INVALIDARG;
    }
    switch (property) {
    case CodecProperty::MeanBitRate: return put_BitRate(static_cast<long>(value));
    case CodecProperty::Quality: return put_QualityFactor(static_cast<long>(value));
    case CodecProperty::RateControlMode:
        // Both modes steer by bit rate and map to the same switch; Quality turns it off, and
        // UnconstrainedVBR falls through to E_NOTIMPL.
        if (value == eAVEncCommonRateControlMode_CBR ||
            value == eAVEncCommonRateControlMode_PeakConstrainedVBR) {
            return put_EnableRateControl(VARIANT_TRUE);
        }
        if (value == eAVEncCommonRateControlMode_Quality) {
            return put_EnableRateControl(VARIANT_FALSE);
        }
        return E_NOTIMPL;
    default: return E_NOTIMPL;
    }
}
