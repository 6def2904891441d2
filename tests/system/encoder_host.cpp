#include "tests/system/encoder_host.h"

#include <mferror.h>
#include <oleauto.h>

#include <cstring>

const CLSID CLSID_Encoder = {0x3c1e5a50, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
const CLSID CLSID_SettingsPage = {
    0x3c1e5a51, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
const CLSID CLSID_AboutPage = {0x3c1e5a52, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};

const IID IID_AutomationInterface = {
    0x3c1e5a40, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};

namespace {

constexpr DWORD OUTPUT_BUFFER_SIZE = 8 << 20;

GUID SubtypeOf(Layout layout)
{
    GUID g = MFVideoFormat_NV12;
    switch (layout) {
    case Layout::NV12: return MFVideoFormat_NV12;
    case Layout::YV12: return MFVideoFormat_YV12;
    case Layout::I420: return MFVideoFormat_I420;
    case Layout::YUY2: return MFVideoFormat_YUY2;
    case Layout::RGB32:
    case Layout::RGB32_BOTTOM_UP: return MFVideoFormat_RGB32;
    default: return g;
    }
}

int BytesPerPixel(Layout layout)
{
    return layout == Layout::YUY2                                           ? 2
           : (layout == Layout::RGB32 || layout == Layout::RGB32_BOTTOM_UP) ? 4
                                                                            : 1;
}

}  // namespace

std::wstring LibraryPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + L"KEncH265.dll";
}

DWORD RunRegsvr32(const std::wstring& arguments)
{
    std::wstring command = L"regsvr32.exe /s " + arguments + L" \"" + LibraryPath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return GetLastError();
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

HRESULT CreateFromLibrary(const std::wstring& path, REFCLSID clsid, REFIID riid, void** ppv)
{
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!get) {
        return E_NOINTERFACE;
    }
    ComPtr<IClassFactory> factory;
    HRESULT hr = get(clsid, IID_PPV_ARGS(&factory));
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, riid, ppv);
}

HRESULT CreateEncoder(IMFTransform** ppTransform)
{
    return CreateFromLibrary(LibraryPath(), CLSID_Encoder, IID_PPV_ARGS(ppTransform));
}

ComPtr<IMFMediaType> MakeInputType(const InputFormat& format)
{
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, format.subtype ? *format.subtype : SubtypeOf(format.layout));
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, format.width, format.height);
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 25, 1);
    MFSetAttributeRatio(type.Get(), MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    const int bitmapWidth = format.bitmapWidth ? format.bitmapWidth : format.width;
    LONG stride = bitmapWidth * BytesPerPixel(format.layout);
    if (format.layout == Layout::RGB32_BOTTOM_UP) {
        stride = -stride;
    }
    type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
    return type;
}

ComPtr<IMFMediaType> Negotiate(IMFTransform* transform, const InputFormat& format, DWORD outputIndex)
{
    ComPtr<IMFMediaType> input = MakeInputType(format);
    EXPECT_EQ(transform->SetInputType(0, input.Get(), 0), S_OK) << format.name;
    ComPtr<IMFMediaType> output;
    EXPECT_EQ(transform->GetOutputAvailableType(0, outputIndex, &output), S_OK);
    if (!output) {
        return nullptr;
    }
    EXPECT_EQ(transform->SetOutputType(0, output.Get(), 0), S_OK);
    return output;
}

std::vector<EncodedSample> PullAll(IMFTransform* transform)
{
    std::vector<EncodedSample> out;
    for (;;) {
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        MFCreateSample(&sample);
        MFCreateMemoryBuffer(OUTPUT_BUFFER_SIZE, &buffer);
        sample->AddBuffer(buffer.Get());
        MFT_OUTPUT_DATA_BUFFER data{};
        data.pSample = sample.Get();
        DWORD status = 0;
        const HRESULT hr = transform->ProcessOutput(0, 1, &data, &status);
        if (hr == MF_E_TRANSFORM_NEED_MORE_INPUT) {
            return out;
        }
        EXPECT_EQ(hr, S_OK);
        if (FAILED(hr)) {
            return out;
        }
        EncodedSample e;
        BYTE* p = nullptr;
        DWORD length = 0;
        buffer->Lock(&p, nullptr, &length);
        e.bytes.assign(p, p + length);
        buffer->Unlock();
        sample->GetSampleTime(&e.time);
        e.cleanPoint = MFGetAttributeUINT32(sample.Get(), MFSampleExtension_CleanPoint, 0) != 0;
        out.push_back(std::move(e));
    }
}

ComPtr<IMFSample> MakeSample(const Bytes& bytes, LONGLONG time)
{
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(&sample);
    MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), &buffer);
    BYTE* p = nullptr;
    buffer->Lock(&p, nullptr, nullptr);
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    sample->AddBuffer(buffer.Get());
    if (time >= 0) {
        sample->SetSampleTime(time);
        sample->SetSampleDuration(FRAME_TIME);
    }
    return sample;
}

HRESULT PushPicture(IMFTransform* transform, const InputFormat& format, int index,
                    std::vector<EncodedSample>* out)
{
    const Bitmap bitmap{format.bitmapWidth, 0, 0, 0};
    ComPtr<IMFSample> sample = MakeSample(
        Pack(MovingPicture(format.width, format.height, index), format.layout, bitmap), index * FRAME_TIME);
    return PushSample(transform, sample.Get(), out);
}

HRESULT PushSample(IMFTransform* transform, IMFSample* sample, std::vector<EncodedSample>* out)
{
    // Output that the delivery thread queued after the last pull refuses the input until it is pulled.
    HRESULT hr;
    while ((hr = transform->ProcessInput(0, sample, 0)) == MF_E_NOTACCEPTING) {
        for (EncodedSample& e : PullAll(transform)) {
            out->push_back(std::move(e));
        }
    }
    if (SUCCEEDED(hr)) {
        for (EncodedSample& e : PullAll(transform)) {
            out->push_back(std::move(e));
        }
    }
    return hr;
}

std::vector<EncodedSample> EncodeMovingPictures(IMFTransform* transform, const InputFormat& format, int count,
                                                MFT_MESSAGE_TYPE endMessage)
{
    std::vector<EncodedSample> out;
    for (int i = 0; i < count; ++i) {
        const HRESULT hr = PushPicture(transform, format, i, &out);
        EXPECT_EQ(hr, S_OK) << "frame " << i;
        if (FAILED(hr)) {
            return out;
        }
    }
    EXPECT_EQ(transform->ProcessMessage(endMessage, 0), S_OK);
    for (EncodedSample& e : PullAll(transform)) {
        out.push_back(std::move(e));
    }
    return out;
}

Bytes TypeHeaderBytes(IMFMediaType* type)
{
    UINT32 size = 0;
    if (FAILED(type->GetBlobSize(MF_MT_USER_DATA, &size)) || size == 0) {
        return {};
    }
    Bytes bytes(size);
    type->GetBlob(MF_MT_USER_DATA, bytes.data(), size, nullptr);
    return bytes;
}

bool IsLengthPrefixed(IMFMediaType* type)
{
    GUID subtype{};
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    return subtype.Data1 == 0x31637668;  // 'hvc1'
}

Bytes RecordToAnnexB(const Bytes& record)
{
    size_t at = 0;
    if (record.size() > 8 && std::memcmp(&record[4], "hvcC", 4) == 0) {
        at = 8;
    }
    Bytes out;
    if (record.size() < at + 23) {
        return out;
    }
    const int arrays = record[at + 22];
    size_t p = at + 23;
    for (int a = 0; a < arrays && p + 3 <= record.size(); ++a) {
        const int count = record[p + 1] << 8 | record[p + 2];
        p += 3;
        for (int n = 0; n < count && p + 2 <= record.size(); ++n) {
            const auto length = static_cast<size_t>(record[p] << 8 | record[p + 1]);
            p += 2;
            out.insert(out.end(), {0, 0, 0, 1});
            out.insert(out.end(), record.begin() + static_cast<long>(p),
                       record.begin() + static_cast<long>(std::min(p + length, record.size())));
            p += length;
        }
    }
    return out;
}

Bytes ToAnnexB(IMFMediaType* outputType, const std::vector<EncodedSample>& samples)
{
    Bytes out;
    if (!IsLengthPrefixed(outputType)) {
        for (const EncodedSample& s : samples) {
            out.insert(out.end(), s.bytes.begin(), s.bytes.end());
        }
        return out;
    }
    out = RecordToAnnexB(TypeHeaderBytes(outputType));
    for (const EncodedSample& s : samples) {
        size_t p = 0;
        while (p + 4 <= s.bytes.size()) {
            const size_t length = static_cast<size_t>(s.bytes[p]) << 24 | s.bytes[p + 1] << 16 |
                                  s.bytes[p + 2] << 8 | s.bytes[p + 3];
            p += 4;
            out.insert(out.end(), {0, 0, 0, 1});
            const size_t end = std::min(p + length, s.bytes.size());
            out.insert(out.end(), s.bytes.begin() + static_cast<long>(p),
                       s.bytes.begin() + static_cast<long>(end));
            p = end;
        }
    }
    return out;
}

std::vector<int> NalTypes(const Bytes& annexB)
{
    std::vector<int> types;
    for (size_t i = 0; i + 3 < annexB.size(); ++i) {
        if (annexB[i] == 0 && annexB[i + 1] == 0 && annexB[i + 2] == 1) {
            types.push_back((annexB[i + 3] >> 1) & 0x3F);
            i += 2;
        }
    }
    return types;
}

namespace {

HRESULT DispatchCall(IUnknown* object, const wchar_t* name, WORD flags, std::vector<VARIANT> arguments,
                     VARIANT* result)
{
    // The automation interface is dual: its IDispatch is reached through its own IID.
    ComPtr<IDispatch> dispatch;
    HRESULT hr =
        object->QueryInterface(IID_AutomationInterface, reinterpret_cast<void**>(dispatch.GetAddressOf()));
    if (FAILED(hr)) {
        return hr;
    }
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    if (FAILED(hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) {
        return hr;
    }
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(arguments.size());
    params.rgvarg = arguments.empty() ? nullptr : arguments.data();
    if (flags == DISPATCH_PROPERTYPUT) {
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &put;
    }
    EXCEPINFO exception{};
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &exception, nullptr);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    // A failing member shows as an exception that carries its HRESULT.
    return hr == DISP_E_EXCEPTION && exception.scode ? exception.scode : hr;
}

}  // namespace

HRESULT PutProperty(IUnknown* object, const wchar_t* name, VARIANT value)
{
    return DispatchCall(object, name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

HRESULT GetProperty(IUnknown* object, const wchar_t* name, VARIANT* value)
{
    VariantInit(value);
    return DispatchCall(object, name, DISPATCH_PROPERTYGET, {}, value);
}

HRESULT CallMethod(IUnknown* object, const wchar_t* name, const std::vector<VARIANT>& arguments)
{
    VARIANT result;
    VariantInit(&result);
    return DispatchCall(object, name, DISPATCH_METHOD, arguments, &result);
}

VARIANT Long(long value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT Float(float value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R4;
    v.fltVal = value;
    return v;
}

VARIANT Bool(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
