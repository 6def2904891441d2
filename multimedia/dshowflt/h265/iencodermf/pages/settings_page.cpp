/*
 * Edits the encoder's settings through a copy held in members: OnConnect reads the properties into
 * it, OnActivate shows it, OnCommand changes it and OnApplyChanges writes it back. While the
 * filter is paused or running, most controls are disabled and a smaller set of values is written.
 * Selections are mostly kept as list positions, so the code that fills a list and the code that
 * reads it must agree. Messages are handled here only between OnActivate and OnDeactivate, as
 * m_bInitialised tells.
 */
#include "h265/iencodermf/pages/settings_page.h"

#include <dshow.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/help/help.h"
#include "common/trace/trace.h"
#include "engine/host/encoder_interfaces.h"
#include "h265/iencodermf/h265_settings.h"
#include "h265/iencodermf/pages/settings_text.h"
#include "h265/iencodermf/resource.h"

namespace {

constexpr UINT_PTR BIT_RATE_TIMER = 1;
// Fifteen seconds leave the user time to finish typing a rate before WM_TIMER puts the held one
// back.
constexpr UINT BIT_RATE_TIMER_MS = 15000;
// A COLORREF has blue in the highest of its three bytes, so this is a blue and not a red.
constexpr COLORREF HELP_TEXT_COLOUR = 0xE60000;

// A format's name for the trace, which takes narrow text; the names are ASCII.
std::string TraceText(const wchar_t* text)
{
    std::string narrow;
    for (; *text; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

// A handle that a window message carries in one of its integer parameters.
template <class Handle, class Parameter>
Handle HandleOf(Parameter parameter)
{
    return reinterpret_cast<Handle>(parameter);  // NOLINT(performance-no-int-to-ptr): the message's own form
}

// Callers turn positions back into values, so the list has to keep its entries in the order in
// which they are added.
void AddString(HWND list, const wchar_t* text)
{
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void AddNumber(HWND list, int n)
{
    wchar_t text[16];
    // Sixteen characters hold any 32-bit number: the longest, -2147483648, takes 11 and the
    // terminator.
    swprintf(text, 16, L"%d", n);
    AddString(list, text);
}

}  // namespace

CH265EncoderProperties::CH265EncoderProperties()
    : CH265PropertyPage(L"Encoder Settings", IDD_H265_SETTINGS, IDS_SETTINGS_TITLE)
{}

HRESULT CH265EncoderProperties::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    return CreatePageInstance<CH265EncoderProperties>(pUnkOuter, riid, ppv);
}

CH265EncoderProperties::~CH265EncoderProperties()
{
    // Covers a host that destroys the page without disconnecting it.
    if (m_pEncoder) {
        m_pEncoder->Release();
    }
}

HRESULT CH265EncoderProperties::OnConnect(IUnknown* pUnknown)
{
    // A host that connects again without disconnecting first leaves no reference behind.
    OnDisconnect();
    if (!pUnknown ||
        FAILED(pUnknown->QueryInterface(__uuidof(IKMMFH265Encoder), reinterpret_cast<void**>(&m_pEncoder)))) {
        // A null pointer marks the page as unconnected, which the destructor, OnDisconnect,
        // IsFilterActive and OnApplyChanges all test.
        m_pEncoder = nullptr;
        return E_NOINTERFACE;
    }
    // The properties go through a block, so that values that no property could have set count as their
    // defaults here too.
    H265EncoderSettings s{};
    long value = 0;
    m_pEncoder->get_QualityFactor(&value);
    s.QualityFactor = value;
    eH265FRAMEINTERVALUNIT unit = H265INTERVALUNIT_PFRAME;
    m_pEncoder->get_IFrameIntervalUnit(&unit);
    s.IFrameIntervalUnit = unit;
    m_pEncoder->get_IFrameInterval(&value);
    s.IFrameInterval = value;
    m_pEncoder->get_PFrameInterval(&value);
    s.PFrameInterval = value;
    m_pEncoder->get_FrameRate(&s.FrameRate);
    VARIANT_BOOL rateControl = VARIANT_FALSE;
    m_pEncoder->get_EnableRateControl(&rateControl);
    // VARIANT_TRUE is -1, so the property is compared with it and turned into the 1 or 0 that the
    // block uses.
    s.EnableRateControl = rateControl == VARIANT_TRUE ? 1 : 0;
    m_pEncoder->get_BitRate(&value);
    s.BitRate = static_cast<uint32_t>(value);
    eH265OUTPUTFORMAT format = H265FORMAT_AUTO;
    m_pEncoder->get_OutputFormat(&format);
    s.OutputFormat = format;
    eH265CAPABILITY capability = H265CAPABILITY_SOFTWARE;
    m_pEncoder->get_Capability(&capability);
    // Kept outside the block, since it just selects the capability text and is never written back.
    m_iCapability = capability;

    // Must come before the members are filled: the list positions in OnActivate are computed
    // straight from them.
    s = EffectiveH265Settings(s);
    m_iQualityFactor = s.QualityFactor;
    m_eIFrameIntervalUnit = s.IFrameIntervalUnit;
    m_iIFrameInterval = s.IFrameInterval;
    m_iPFrameInterval = s.PFrameInterval;
    m_fOutputFrameRate = s.FrameRate;
    m_bEnableRateControl = s.EnableRateControl;
    m_iBitRate = static_cast<int>(s.BitRate);
    m_eOutputFormat = s.OutputFormat;

    TakeFilterName(pUnknown);
    m_bInitialised = FALSE;
    return S_OK;
}

HRESULT CH265EncoderProperties::OnDisconnect()
{
    // OnConnect calls this on a first connection too and ignores the error that it then gets.
    if (!m_pEncoder) {
        return E_UNEXPECTED;
    }
    m_pEncoder->Release();
    m_pEncoder = nullptr;
    return S_OK;
}

// Tells whether the filter is paused or running. An encoder that offers no IMediaFilter, such as
// one hosted outside a filter graph, counts as inactive, and so all its settings can be edited.
BOOL CH265EncoderProperties::IsFilterActive()
{
    if (!m_pEncoder) {
        return FALSE;
    }
    IMediaFilter* filter = nullptr;
    if (FAILED(m_pEncoder->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter)))) {
        return FALSE;
    }
    FILTER_STATE state = State_Stopped;
    // GetState waits up to a second for a pending change of state. An unfinished change is still a
    // success code, so the reported state decides.
    const BOOL active =
        SUCCEEDED(filter->GetState(1000, &state)) && (state == State_Paused || state == State_Running);
    filter->Release();
    return active;
}

void CH265EncoderProperties::FillIntervalList()
{
    HWND list = GetDlgItem(m_Dlg, IDC_IFRAME_INTERVAL);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    AddString(list, L"One I frame");
    const BOOL active = IsFilterActive();
    if (m_eIFrameIntervalUnit == H265INTERVALUNIT_FRAME) {
        m_bGopLengthMode = FALSE;
        for (int i = 1; i <= MAX_IFRAME_INTERVAL_FRAMES; ++i) {
            AddNumber(list, i);
        }
        SetDlgItemTextW(m_Dlg, IDC_GOP_LABEL, L"            GOP Length");
        // In this unit position and interval are the same number, since the entries after the
        // first count from 1.
        SendMessageW(list, CB_SETCURSEL, m_iIFrameInterval, 0);
        return;
    }
    // The interval may have been chosen in the other unit, whose limit is separate, so it is cut
    // to this one before it serves as a position.
    if (m_iIFrameInterval > MAX_IFRAME_INTERVAL_PFRAMES) {
        m_iIFrameInterval = MAX_IFRAME_INTERVAL_PFRAMES;
    }
    // The list of an active filter leaves out "0", so an interval of 1 cannot be picked while it
    // runs. If the interval is already 1, the full list stays and UpdateDialog disables it.
    m_bGopLengthMode = active && m_iIFrameInterval != 1;
    for (int i = m_bGopLengthMode ? 1 : 0; i <= 60; ++i) {
        AddNumber(list, i);
    }
    SetDlgItemTextW(m_Dlg, IDC_GOP_LABEL, L"No. of Ps between 2 Is");
    SendMessageW(list, CB_SETCURSEL,
                 (active && m_iIFrameInterval >= 2) ? m_iIFrameInterval - 1 : m_iIFrameInterval, 0);
}

void CH265EncoderProperties::UpdateGopText()
{
    SetDlgItemTextW(m_Dlg, IDC_GOP_TEXT,
                    GopText(m_eIFrameIntervalUnit, m_iIFrameInterval, m_iPFrameInterval).c_str());
}

// Sets which controls can be used from the filter's state and the rate mode. It runs after each
// handled command, so it must not change the settings themselves.
void CH265EncoderProperties::UpdateDialog()
{
    const BOOL active = IsFilterActive();
    auto enable = [&](int id, BOOL on) { EnableWindow(GetDlgItem(m_Dlg, id), on); };
    if (active) {
        // While the filter is active, an interval of 1 cannot be changed; other intervals can.
        enable(IDC_IFRAME_INTERVAL, m_iIFrameInterval != 1);
        for (int id : {IDC_PFRAME_INTERVAL, IDC_FRAME_RATE, IDC_OUTPUT_FORMAT, IDC_GOP_TEXT, IDC_RATE_DRIVEN,
                       IDC_QUALITY_DRIVEN, IDC_GOP_LENGTH_MODE}) {
            enable(id, FALSE);
        }
    } else {
        for (int id : {IDC_IFRAME_INTERVAL, IDC_PFRAME_INTERVAL, IDC_FRAME_RATE, IDC_OUTPUT_FORMAT,
                       IDC_GOP_TEXT, IDC_RATE_DRIVEN, IDC_QUALITY_DRIVEN, IDC_GOP_LENGTH_MODE}) {
            enable(id, TRUE);
        }
        CheckDlgButton(m_Dlg, IDC_RATE_DRIVEN, m_bEnableRateControl ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(m_Dlg, IDC_QUALITY_DRIVEN, m_bEnableRateControl ? BST_UNCHECKED : BST_CHECKED);
        TracePrintf("\n m_bEnableRateControl %d", m_bEnableRateControl);
        TracePrintf("\n\n UpdateDialog()");
        TracePrintf("\n m_eIFrameIntervalUnit %s", m_eIFrameIntervalUnit ? "Frame" : "P Frame");
        TracePrintf("\n m_iIFrameInterval %d", m_iIFrameInterval);
        TracePrintf("\n m_iPFrameInterval %d", m_iPFrameInterval);
        TracePrintf("\n m_iQualityFactor  %d", m_iQualityFactor);
        TracePrintf("\n m_bEnableRateControl %d", m_bEnableRateControl);
        TracePrintf("\n m_iBitRate           %8d", m_iBitRate);
        TracePrintf("\n m_eOutputFormat(%d)  %s", m_eOutputFormat,
                    TraceText(FormatName(m_eOutputFormat)).c_str());
        TracePrintf("\n m_fOutputFrameRate   %f", static_cast<double>(m_fOutputFrameRate));
    }
    // Set after both branches, so the box for the active mode stays usable while the filter runs,
    // and never both at once.
    enable(IDC_BIT_RATE, m_bEnableRateControl);
    enable(IDC_QUALITY, !m_bEnableRateControl);
    UpdateGopText();
}

// Turns the held settings into list positions and texts. The controls are empty when it starts,
// and m_bInitialised is set at the very end, so the notifications caused by the filling do not
// count as edits.
HRESULT CH265EncoderProperties::OnActivate()
{
    SetTimer(m_Dlg, BIT_RATE_TIMER, BIT_RATE_TIMER_MS, nullptr);
    CheckDlgButton(m_Dlg, IDC_GOP_LENGTH_MODE, m_eIFrameIntervalUnit == 1 ? BST_CHECKED : BST_UNCHECKED);
    FillIntervalList();
    HWND pList = GetDlgItem(m_Dlg, IDC_PFRAME_INTERVAL);
    for (int i = 0; i <= MAX_PFRAME_INTERVAL; ++i) {
        AddNumber(pList, i);
    }
    SendMessageW(pList, CB_SETCURSEL, m_iPFrameInterval, 0);
    HWND qList = GetDlgItem(m_Dlg, IDC_QUALITY);
    for (int i = 1; i <= 50; ++i) {
        AddNumber(qList, i);
    }
    // The entries start at 1, so a quality of 26 is at position 25; OnCommand adds the 1 again.
    SendMessageW(qList, CB_SETCURSEL, m_iQualityFactor - 1, 0);
    CheckDlgButton(m_Dlg, IDC_RATE_DRIVEN, m_bEnableRateControl ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_Dlg, IDC_QUALITY_DRIVEN, m_bEnableRateControl ? BST_UNCHECKED : BST_CHECKED);
    HWND rList = GetDlgItem(m_Dlg, IDC_FRAME_RATE);
    AddString(rList, L"input framerate");
    // Position 0 is the input's frame rate, so the table's entry 0 is skipped and the other
    // positions equal their indexes.
    for (int i = 1; i < FRAME_RATE_COUNT; ++i) {
        wchar_t text[32];
        swprintf(text, 32, L"%2.3f", static_cast<double>(FRAME_RATES[i]));
        AddString(rList, text);
    }
    SendMessageW(rList, CB_SETCURSEL, FrameRateIndex(m_fOutputFrameRate), 0);
    wchar_t kbps[32];
    // Rounds to the nearest thousand: 1,234,567 bits show as 1235.
    swprintf(kbps, 32, L"%d", (m_iBitRate + 500) / 1000);
    SetDlgItemTextW(m_Dlg, IDC_BIT_RATE, kbps);
    HWND fList = GetDlgItem(m_Dlg, IDC_OUTPUT_FORMAT);
    for (const FormatEntry& f : FORMATS) {
        AddString(fList, f.name);
    }
    // The format's number is used as a position, which relies on FORMATS listing its entries by
    // rising id from 0.
    SendMessageW(fList, CB_SETCURSEL, m_eOutputFormat, 0);
    SetDlgItemTextW(m_Dlg, IDC_CAPABILITY,
                    m_iCapability == H265CAPABILITY_QUICKSYNC ? L"Quick Sync Hardware encoding available"
                                                              : L"Software encoding only");
    UpdateDialog();
    InstallHelpHook(m_Dlg, m_szFilterName, TRUE);
    m_bInitialised = TRUE;
    return S_OK;
}

HRESULT CH265EncoderProperties::OnDeactivate()
{
    KillTimer(m_Dlg, BIT_RATE_TIMER);
    RemoveHelpHook(m_Dlg);
    // Messages that arrive while the dialog is being taken down go straight to the base class
    // again.
    m_bInitialised = FALSE;
    return S_OK;
}

// Writes the held settings to the encoder, and with a stopped filter also has them stored. Without
// an encoder there is nothing to write, and that is no error.
HRESULT CH265EncoderProperties::OnApplyChanges()
{
    if (!m_pEncoder) {
        return S_OK;
    }
    // An active filter takes the bit rate or the quality, whichever mode is on, and the interval
    // if the list was filled for a running stream. The registry is left alone.
    if (IsFilterActive()) {
        if (m_bEnableRateControl) {
            wchar_t text[31] = {};
            GetDlgItemTextW(m_Dlg, IDC_BIT_RATE, text, 31);
            // A result of 0 means that the text is no usable rate; the last valid one is then
            // written instead.
            if (const int bits = BitRateOfText(text)) {
                m_iBitRate = bits;
            }
            m_pEncoder->put_BitRate(m_iBitRate);
        } else {
            m_pEncoder->put_QualityFactor(m_iQualityFactor);
        }
        if (m_bGopLengthMode) {
            m_pEncoder->put_IFrameInterval(m_iIFrameInterval);
        }
        return S_OK;
    }
    m_pEncoder->put_OutputFormat(static_cast<eH265OUTPUTFORMAT>(m_eOutputFormat));
    m_pEncoder->put_QualityFactor(m_iQualityFactor);
    m_pEncoder->put_IFrameIntervalUnit(static_cast<eH265FRAMEINTERVALUNIT>(m_eIFrameIntervalUnit));
    m_pEncoder->put_IFrameInterval(m_iIFrameInterval);
    m_pEncoder->put_PFrameInterval(m_iPFrameInterval);
    m_pEncoder->put_FrameRate(m_fOutputFrameRate);
    m_pEncoder->put_EnableRateControl(m_bEnableRateControl ? VARIANT_TRUE : VARIANT_FALSE);
    m_pEncoder->put_BitRate(m_iBitRate);
    // Comes after the setters, so that the encoder already holds the new values.
    m_pEncoder->WriteToRegistry();
    return S_OK;
}

// Changes the held settings from one control's notification and ignores other notifications. The
// encoder sees nothing of it until OnApplyChanges.
void CH265EncoderProperties::OnCommand(int control, int notification)
{
    const auto selected = [&]() {
        return static_cast<int>(SendMessageW(GetDlgItem(m_Dlg, control), CB_GETCURSEL, 0, 0));
    };
    switch (control) {
    case IDC_IFRAME_INTERVAL:
        if (notification == CBN_SELCHANGE) {
            const int index = selected();
            m_iIFrameInterval = index + ((m_bGopLengthMode && index > 0) ? 1 : 0);
        }
        break;
    case IDC_PFRAME_INTERVAL:
        if (notification == CBN_SELCHANGE) {
            m_iPFrameInterval = selected();
        }
        break;
    case IDC_QUALITY:
        if (notification == CBN_SELCHANGE) {
            m_iQualityFactor = selected() + 1;
        }
        break;
    case IDC_RATE_DRIVEN:
        if (notification == BN_CLICKED) {
            m_bEnableRateControl = TRUE;
        }
        break;
    case IDC_QUALITY_DRIVEN:
        if (notification == BN_CLICKED) {
            m_bEnableRateControl = FALSE;
        }
        break;
    case IDC_BIT_RATE:
        if (notification == EN_CHANGE) {
            wchar_t text[31] = {};
            GetDlgItemTextW(m_Dlg, IDC_BIT_RATE, text, 31);
            // Half-typed or cleared text gives 0 and keeps the last valid rate, so the held rate
            // is never 0 because of typing.
            if (const int bits = BitRateOfText(text)) {
                m_iBitRate = bits;
            }
        }
        break;
    case IDC_FRAME_RATE:
        if (notification == CBN_SELCHANGE) {
            m_fOutputFrameRate = FrameRateOfIndex(selected());
        }
        break;
    case IDC_GOP_LENGTH_MODE:
        if (notification == BN_CLICKED) {
            m_eIFrameIntervalUnit = IsDlgButtonChecked(m_Dlg, IDC_GOP_LENGTH_MODE) == BST_CHECKED ? 1 : 0;
            // The two units differ in range, label and numbering, so the list is built again; the
            // interval carries over unless it exceeds the new limit.
            FillIntervalList();
            UpdateGopText();
        }
        break;
    case IDC_OUTPUT_FORMAT:
        if (notification == CBN_SELCHANGE) {
            wchar_t text[64] = {};
            GetDlgItemTextW(m_Dlg, IDC_OUTPUT_FORMAT, text, 64);
            // Text that matches none of the names leaves 0.
            m_eOutputFormat = 0;
            for (const FormatEntry& f : FORMATS) {
                if (wcscmp(f.name, text) == 0) {
                    m_eOutputFormat = f.id;
                }
            }
            TracePrintf("\n %s, %d", TraceText(text).c_str(), m_eOutputFormat);
        }
        break;
    default: break;
    }
}

INT_PTR CH265EncoderProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Filling the controls sends WM_COMMAND messages; handled here, they would mark an untouched
    // page as changed.
    if (!m_bInitialised) {
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }
    switch (uMsg) {
    case WM_SETCURSOR: {
        HWND under = HandleOf<HWND>(wParam);
        // WM_SETCURSOR comes with each mouse movement, so the help line is rewritten only when the
        // cursor reaches another window.
        if (under != m_hwndLastUnderCursor) {
            m_hwndLastUnderCursor = under;
            const int id = GetDlgCtrlID(under);
            if (id == IDC_IFRAME_INTERVAL || id == IDC_PFRAME_INTERVAL) {
                SetDlgItemTextW(
                    m_Dlg, IDC_HELP_LINE,
                    FramesLayoutText(m_eIFrameIntervalUnit, m_iIFrameInterval, m_iPFrameInterval).c_str());
            } else {
                wchar_t text[257] = {};
                // A control's id is also the id of its help string. A window without an id or a
                // string clears the line.
                if (id <= 0 || LoadStringW(g_hInst, static_cast<UINT>(id), text, 256) <= 0) {
                    text[0] = 0;
                }
                SetDlgItemTextW(m_Dlg, IDC_HELP_LINE, text);
            }
        }
        break;
    }
    case WM_HELP: ShowFilterHelp(m_szFilterName, TRUE); return 1;
    case WM_COMMAND:
        // The order matters: OnCommand changes the settings, then UpdateDialog shows them. The
        // check marks that it sets raise no BN_CLICKED, so the refresh is not taken for a click.
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        UpdateDialog();
        SetDirty();
        break;
    case WM_CTLCOLORSTATIC: {
        const int id = GetDlgCtrlID(HandleOf<HWND>(lParam));
        if (id == IDC_HELP_LINE || id == IDC_GOP_TEXT) {
            HDC dc = HandleOf<HDC>(wParam);
            SetTextColor(dc, HELP_TEXT_COLOUR);
            SetBkMode(dc, TRANSPARENT);
            // The returned brush paints the control's background. It is a system brush, which must
            // not be deleted.
            return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    }
    case WM_TIMER:
        if (wParam == BIT_RATE_TIMER) {
            wchar_t text[31] = {};
            GetDlgItemTextW(m_Dlg, IDC_BIT_RATE, text, 31);
            // Text outside the range reads as 0, which differs from any rate that the page holds.
            if (BitRateOfText(text) != m_iBitRate) {
                wchar_t kbps[32];
                swprintf(kbps, 32, L"%d", (m_iBitRate + 500) / 1000);
                SetDlgItemTextW(m_Dlg, IDC_BIT_RATE, kbps);
            }
        }
        break;
    default: break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
