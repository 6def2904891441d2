// What the library tells clients that bind by name: the embedded type library's names, dispids and vtable
// slots, and the keys and values that registration writes. Clients that import the library see exactly
// these names, so the tables below are the contract.
#include <windows.h>
#include <oleauto.h>

#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/system/encoder_host.h"

namespace {

using Microsoft::WRL::ComPtr;

// MFT_CATEGORY_VIDEO_ENCODER
constexpr GUID CATEGORY_VIDEO_ENCODER = {
    0xf79eac7d, 0xe545, 0x4387, {0xbd, 0xee, 0xd6, 0x47, 0xd7, 0xbd, 0xe4, 0x2a}};
// The two identifiers differ only in the last digit of the first field, 41 against 42. The first
// interface holds dispids 1 to 28, the second the three that follow.
const IID IID_Common1 = {0x3c1e5a41, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};
const IID IID_Common = {0x3c1e5a42, 0x8d27, 0x4b6e, {0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10}};

// The text has braces: 38 characters and a terminator, which fit the 40. Callers that need the
// bare form cut it out with substr(1, 36).
std::wstring Text(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Returns the name of a member, or of the type itself when no member is given. A failed lookup
// yields "?" so that the caller's comparison fails with something readable, and leaves pHelp as it
// was. The strings belong to the caller of GetDocumentation and are copied before they are freed;
// a null one is read as empty.
std::wstring Name(ITypeInfo* info, MEMBERID member = MEMBERID_NIL, std::wstring* pHelp = nullptr)
{
    BSTR name = nullptr, help = nullptr;
    if (FAILED(info->GetDocumentation(member, &name, &help, nullptr, nullptr))) {
        return L"?";
    }
    std::wstring result = name ? name : L"";
    if (pHelp) {
        *pHelp = help ? help : L"";
    }
    SysFreeString(name);
    SysFreeString(help);
    return result;
}

// The name of a parameter's type when it is one of the library's own, through one level of pointer.
std::wstring UserTypeName(ITypeInfo* info, const TYPEDESC& desc)
{
    // A getter hands its value back through a pointer and a setter takes it directly. Looking
    // through the pointer gives both the same type name.
    const TYPEDESC* d = desc.vt == VT_PTR ? desc.lptdesc : &desc;
    // Built-in types such as long have no name of their own in a library; they give the empty text
    // that the member table uses for them.
    if (d->vt != VT_USERDEFINED) {
        return L"";
    }
    ComPtr<ITypeInfo> referenced;
    // A type reference has meaning only within the type info it was read from, so info must be the
    // one that supplied desc.
    if (FAILED(info->GetRefTypeInfo(d->hreftype, &referenced))) {
        return L"?";
    }
    return Name(referenced.Get());
}

// The kind is copied out before the attributes go back, because the structure belongs to the type
// info and may not be read after its release.
TYPEKIND KindOf(ITypeInfo* info)
{
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    const TYPEKIND kind = attr->typekind;
    info->ReleaseTypeAttr(attr);
    return kind;
}

// Reads one text value, or the key's default value when value is null. Problems come back as
// marker texts, so a comparison that fails shows whether the key or the value was at fault. Other
// value types, and text too long for the buffer, count as no value.
std::wstring ReadString(HKEY root, const std::wstring& key, const wchar_t* value)
{
    wchar_t data[1024] = {};
    // One character is held back from the size because the registry may return text without a
    // terminator; the zeroed last element then ends it.
    DWORD size = sizeof(data) - sizeof(wchar_t);
    DWORD type = 0;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return L"<no key>";
    }
    const LONG result = RegQueryValueExW(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && type == REG_SZ ? data : L"<no value>";
}

// A dual interface is found as its dispatch face; its vtable face holds the slots and no inherited members.
ComPtr<ITypeInfo> VtableFace(ITypeInfo* info)
{
    ComPtr<ITypeInfo> face = info;
    HREFTYPE ref = 0;
    // Index -1 asks a dual interface for its vtable partner. For a plain dispatch interface the
    // call fails, and the type info passed in is returned unchanged.
    if (KindOf(info) == TKIND_DISPATCH && SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref))) {
        face.Reset();
        info->GetRefTypeInfo(ref, &face);
    }
    return face;
}

class TypeLibraryTest : public EncoderTest {
protected:
    // REGKIND_NONE loads the library from the file without registering it, so the tests that only
    // read it leave the registry alone.
    void SetUp() override { ASSERT_EQ(LoadTypeLibEx(LibraryPath().c_str(), REGKIND_NONE, &library), S_OK); }
    // A failed lookup is recorded here and returns null, as ASSERT cannot be used in a function
    // with a return value; callers check the pointer before they use it.
    ComPtr<ITypeInfo> InfoOf(const GUID& guid)
    {
        ComPtr<ITypeInfo> info;
        EXPECT_EQ(library->GetTypeInfoOfGuid(guid, &info), S_OK) << Text(guid).c_str();
        return info;
    }
    ComPtr<ITypeLib> library;
};

// Follows each public name from its alias to the enumeration behind it and compares the full set
// of constants. The alias is what clients write in their code, so both steps have to hold.
TEST_F(TypeLibraryTest, EnumerationsAreNamedAliases)
{
    struct Alias {
        const wchar_t* name;
        std::map<std::wstring, LONG> values;
    };
    const Alias aliases[] = {
        {L"eH265APILEVEL", {{L"H265_APILEVEL_1", 0}}},
        {L"eH265OUTPUTFORMAT",
         {{L"H265FORMAT_AUTO", 0}, {L"H265FORMAT_MAIN_H265", 1}, {L"H265FORMAT_MAIN_HVC1", 2}}},
        {L"eH265CAPABILITY", {{L"H265CAPABILITY_SOFTWARE", 0}, {L"H265CAPABILITY_QUICKSYNC", 1}}},
        {L"eH265FRAMEINTERVALUNIT", {{L"H265INTERVALUNIT_PFRAME", 0}, {L"H265INTERVALUNIT_FRAME", 1}}},
    };
    for (const Alias& a : aliases) {
        SCOPED_TRACE(testing::Message() << std::string(a.name, a.name + wcslen(a.name)));
        // FindName takes a writable buffer and may change the letter case in it, so it gets a copy
        // and not the literal.
        std::wstring name = a.name;
        ITypeInfo* found = nullptr;
        MEMBERID member = 0;
        // On the way in this is the room for results, on the way out the number found.
        USHORT count = 1;
        ASSERT_EQ(library->FindName(name.data(), 0, &found, &member, &count), S_OK);
        ASSERT_EQ(count, 1);
        ComPtr<ITypeInfo> alias;
        // FindName returns a reference that the caller owns. Attach takes it over without adding
        // another, so it is released exactly once.
        alias.Attach(found);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(alias->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_ALIAS);
        ASSERT_EQ(attr->tdescAlias.vt, VT_USERDEFINED);
        ComPtr<ITypeInfo> enumeration;
        // The reference is resolved before the alias's attributes are released, since hreftype
        // lies inside them.
        ASSERT_EQ(alias->GetRefTypeInfo(attr->tdescAlias.hreftype, &enumeration), S_OK);
        alias->ReleaseTypeAttr(attr);

        ASSERT_EQ(enumeration->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_ENUM);
        std::map<std::wstring, LONG> values;
        for (UINT i = 0; i < attr->cVars; ++i) {
            VARDESC* var = nullptr;
            ASSERT_EQ(enumeration->GetVarDesc(i, &var), S_OK);
            // Constants of an enumeration are stored as variables whose value hangs on lpvarValue.
            values[Name(enumeration.Get(), var->memid)] = var->lpvarValue->lVal;
            enumeration->ReleaseVarDesc(var);
        }
        enumeration->ReleaseTypeAttr(attr);
        // Comparing whole maps also catches a constant that was added or lost; the order of
        // declaration plays no part.
        EXPECT_EQ(values, a.values);
    }
}

TEST_F(TypeLibraryTest, AutomationInterfaceHasItsDispidsSlotsHelpAndTypeNames)
{
    TLIBATTR* libraryAttr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&libraryAttr), S_OK);
    EXPECT_EQ(libraryAttr->wMajorVerNum, 1);
    EXPECT_EQ(libraryAttr->wMinorVerNum, 0);
    library->ReleaseTLibAttr(libraryAttr);
    BSTR name = nullptr, help = nullptr;
    // Index -1 stands for the library itself, not for one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name, L"KMMFH265EncoderLib");
    EXPECT_STREQ(help, L"KOVA MF H265 Encoder Filter Library");
    SysFreeString(name);
    SysFreeString(help);

    ComPtr<ITypeInfo> dispatch = InfoOf(IID_AutomationInterface);
    ASSERT_TRUE(dispatch);
    std::wstring interfaceHelp;
    EXPECT_EQ(Name(dispatch.Get(), MEMBERID_NIL, &interfaceHelp), L"IKMMFH265Encoder");
    EXPECT_EQ(interfaceHelp, L"KOVA MF H265 Encoder Interface");
    // The dispatch face also lists the members inherited from IUnknown and IDispatch. The vtable
    // face has the interface's own functions only, so their indices line up with the table.
    ComPtr<ITypeInfo> face = VtableFace(dispatch.Get());
    ASSERT_TRUE(face);
    ASSERT_EQ(KindOf(face.Get()), TKIND_INTERFACE);

    // Each member in dispid order; a property takes two slots, get then put, unless it is read-only.
    enum class Form { Method, Property, ReadOnly };
    struct Member {
        const wchar_t* name;
        Form form;
        const wchar_t* help;
        // Null means that the member has no parameter at all, empty text that the parameter has a
        // built-in type.
        const wchar_t* typeName;  // of the parameter, where it is one of the enumerations
    };
    const Member members[] = {
        {L"ResetToDefaults", Form::Method, L"method ResetToDefaults, reset to defaults values",
         L"eH265APILEVEL"},
        {L"WriteToRegistry", Form::Method, L"method WriteToRegistry, write filter settings to registry",
         nullptr},
        {L"QualityFactor", Form::Property, L"property Quality Factor", L""},
        {L"IFrameInterval", Form::Property, L"property I Frame Interval", L""},
        {L"IFrameIntervalUnit", Form::Property, L"property Unit of IFrameInterval property",
         L"eH265FRAMEINTERVALUNIT"},
        {L"PFrameInterval", Form::Property, L"property P Frame Interval", L""},
        {L"FrameRate", Form::Property, L"property Output Frame Rate", L""},
        {L"EnableRateControl", Form::Property, L"property Enable Rate Control", L""},
        {L"BitRate", Form::Property, L"property Bit Rate", L""},
        {L"OutputFormat", Form::Property, L"property H265 Output Format", L"eH265OUTPUTFORMAT"},
        {L"Capability", Form::ReadOnly, L"property Capability", L"eH265CAPABILITY"},
    };
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(face->GetTypeAttr(&attr), S_OK);
    const UINT count = attr->cFuncs;
    face->ReleaseTypeAttr(attr);
    UINT index = 0;
    int slot = 7;  // after IUnknown's three and IDispatch's four
    // Dispids start at 1 and have no gaps, so the row is dispid - 1. The function index and the
    // slot run on across the rows, and a property advances them twice; one function out of place
    // therefore shows in the rows after it too.
    for (MEMBERID dispid = 1; dispid <= static_cast<MEMBERID>(std::size(members)); ++dispid) {
        const Member& m = members[dispid - 1];
        std::vector<INVOKEKIND> kinds = {INVOKE_FUNC};
        if (m.form == Form::Property) {
            kinds = {INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT};
        } else if (m.form == Form::ReadOnly) {
            kinds = {INVOKE_PROPERTYGET};
        }
        for (const INVOKEKIND kind : kinds) {
            SCOPED_TRACE(testing::Message() << "dispid " << dispid << ", kind " << kind);
            // Stops before a read past the last function when the library holds fewer than the
            // table.
            ASSERT_LT(index, count);
            FUNCDESC* f = nullptr;
            ASSERT_EQ(face->GetFuncDesc(index++, &f), S_OK);
            std::wstring memberHelp;
            EXPECT_EQ(Name(face.Get(), f->memid, &memberHelp), m.name);
            EXPECT_EQ(f->memid, dispid);
            EXPECT_EQ(f->invkind, kind);
            // The offset is in bytes, so it is divided by the pointer size: in a 64-bit build the
            // first member lies at 56, and 56 / 8 = 7.
            EXPECT_EQ(f->oVft / static_cast<int>(sizeof(void*)), slot++);
            EXPECT_EQ(memberHelp, m.help);
            // The value that a getter returns counts as a parameter here, so get and put each have
            // exactly one.
            EXPECT_EQ(f->cParams, m.typeName ? 1 : 0);
            if (m.typeName && f->cParams == 1) {
                EXPECT_EQ(UserTypeName(face.Get(), f->lprgelemdescParam[0].tdesc), m.typeName);
            }
            face->ReleaseFuncDesc(f);
        }
    }
    // Equal counts mean that the library has no function beyond those in the table.
    EXPECT_EQ(index, count);
    // Two methods, eight properties of two slots and one read-only property make 2 + 16 + 1 = 19
    // slots, and 7 + 19 = 26.
    EXPECT_EQ(slot, 26);
}

TEST_F(TypeLibraryTest, CommonInterfacesAndTheClassAreDescribed)
{
    // The position gives the dispid, which is the index plus one. The first 28 names belong to the
    // base interface, the last three to the one derived from it.
    const wchar_t* const names[] = {
        L"FilterName",
        L"ExportSettings",
        L"ImportSettings",
        L"LoadSettings",
        L"CommitSettings",
        L"LoadFromMemory",
        L"WriteToMemory",
        L"FilterState",
        L"InputPinsCount",
        L"OutputPinsCount",
        L"InputPinName",
        L"OutputPinName",
        L"IsKOVAInputPinConnected",
        L"IsKOVAOutputPinConnected",
        L"InputPinStreamType",
        L"OutputPinStreamType",
        L"InWidth",
        L"InHeight",
        L"OutWidth",
        L"OutHeight",
        L"InBits",
        L"OutBits",
        L"InChannels",
        L"OutChannels",
        L"InBitsPerSample",
        L"OutBitsPerSample",
        L"InSamplesPerSec",
        L"OutSamplesPerSec",
        L"InputAspectRatioX",
        L"InputAspectRatioY",
        L"InputPinStreamSubType",
    };
    const std::pair<const IID*, const wchar_t*> faces[] = {{&IID_Common1, L"IKMMCommon1"},
                                                           {&IID_Common, L"IKMMCommon"}};
    // Both interfaces are gathered into one map by dispid, so the names can be checked as a single
    // run from 1 to 31.
    std::map<MEMBERID, std::wstring> members;
    for (const auto& [iid, faceName] : faces) {
        ComPtr<ITypeInfo> dispatch = InfoOf(*iid);
        ASSERT_TRUE(dispatch);
        ComPtr<ITypeInfo> info = VtableFace(dispatch.Get());
        ASSERT_TRUE(info);
        EXPECT_EQ(Name(info.Get()), faceName);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        const UINT count = attr->cFuncs;
        info->ReleaseTypeAttr(attr);
        for (UINT i = 0; i < count; ++i) {
            FUNCDESC* f = nullptr;
            ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
            // Each interface holds its own members only: IKMMCommon adds 29 to 31 to its base.
            EXPECT_EQ(f->memid > 28, *iid == IID_Common) << f->memid;
            members[f->memid] = Name(info.Get(), f->memid);
            info->ReleaseFuncDesc(f);
        }
    }
    // With 31 different dispids in the map, a missing number can only mean a stray one elsewhere.
    // The loop then shows it, because looking up an absent key yields an empty name.
    ASSERT_EQ(members.size(), std::size(names));
    for (MEMBERID id = 1; id <= static_cast<MEMBERID>(std::size(names)); ++id) {
        EXPECT_EQ(members[id], names[id - 1]) << id;
    }

    ComPtr<ITypeInfo> coclass = InfoOf(CLSID_Encoder);
    ASSERT_TRUE(coclass);
    std::wstring classHelp;
    EXPECT_EQ(Name(coclass.Get(), MEMBERID_NIL, &classHelp), L"KMMFH265Encoder");
    EXPECT_EQ(classHelp, L"KOVA MF H265 Encoder Filter");
    // The order counts: a client that asks for the class's default interface must get the first
    // entry, and the second must not carry the default flag.
    const std::pair<const wchar_t*, INT> implemented[] = {{L"IKMMFH265Encoder", IMPLTYPEFLAG_FDEFAULT},
                                                          {L"IKMMCommon", 0}};
    for (UINT i = 0; i < std::size(implemented); ++i) {
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> face;
        INT flags = 0;
        ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &ref), S_OK);
        ASSERT_EQ(coclass->GetRefTypeInfo(ref, &face), S_OK);
        ASSERT_EQ(coclass->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(Name(face.Get()), implemented[i].first);
        // Only the default flag is compared; any others are masked off.
        EXPECT_EQ(flags & IMPLTYPEFLAG_FDEFAULT, implemented[i].second);
    }
}

// Registers the library and then reads back what a host or an automation client looks up: the COM
// classes, the Media Foundation transform with its type lists, and the type library. The rest of
// the test reads what the first call has written.
TEST_F(TypeLibraryTest, RegistrationWritesTheClassesTheTransformAndTheLibrary)
{
    ASSERT_EQ(RunRegsvr32(L""), 0u);
    const std::wstring path = LibraryPath();
    const std::pair<const CLSID*, const wchar_t*> classes[] = {
        {&CLSID_Encoder, L"KOVA MF H265 Encoder"},
        {&CLSID_SettingsPage, L"KOVA MF H265 Encoder Properties"},
        {&CLSID_AboutPage, L"KOVA MF H265 Encoder About"}};
    for (const auto& [clsid, name] : classes) {
        const std::wstring key = L"CLSID\\" + Text(*clsid);
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key, nullptr), name);
        // Windows paths ignore letter case, and the registered path may be spelt differently from
        // the one the test knows, so the comparison ignores it as well.
        EXPECT_EQ(
            _wcsicmp(ReadString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr).c_str(), path.c_str()),
            0)
            << ReadString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr).c_str();
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    }

    // The transform in the video-encoder category, with its five input and three output types in order.
    const std::wstring transforms = L"MediaFoundation\\Transforms\\";
    // Media Foundation names its keys by the identifier without braces, unlike the keys under
    // CLSID, so the 36 characters between them are cut out.
    const std::wstring transformKey = transforms + Text(CLSID_Encoder).substr(1, 36);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, transformKey, nullptr), L"KOVA MF H265 Encoder");
    HKEY category = nullptr;
    // The entry under the category is what lets an enumeration of video encoders find the
    // transform. Its existence is enough; no value is read from it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT,
                            (transforms + L"Categories\\" + Text(CATEGORY_VIDEO_ENCODER).substr(1, 36) +
                             L"\\" + Text(CLSID_Encoder).substr(1, 36))
                                .c_str(),
                            0, KEY_READ, &category),
              ERROR_SUCCESS);
    if (category) {
        RegCloseKey(category);
    }
    const GUID rgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    const GUID hvc1 = {0x31637668, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const GUID hvc1Iso = {0x31637668, 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
    const GUID video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // The first character goes into the lowest byte, so 'N', 'V', '1', '2' become 0x3231564E. The
    // other fields are the fixed tail shared by subtypes that are built from a four-character
    // code.
    auto fourcc = [](char a, char b, char c, char d) {
        return GUID{static_cast<unsigned long>(a | b << 8 | c << 16 | d << 24),
                    0x0000,
                    0x0010,
                    {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    };
    const std::pair<const wchar_t*, std::vector<GUID>> lists[] = {
        {L"InputTypes",
         {fourcc('N', 'V', '1', '2'), fourcc('Y', 'V', '1', '2'), fourcc('I', '4', '2', '0'),
          fourcc('Y', 'U', 'Y', '2'), rgb32}},
        {L"OutputTypes", {fourcc('h', '2', '6', '5'), hvc1, hvc1Iso}}};
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, transformKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const auto& [value, subtypes] : lists) {
        // There is room for eight pairs. A longer list makes the query fail with ERROR_MORE_DATA
        // instead of being cut off unnoticed.
        GUID pairs[16] = {};
        DWORD size = sizeof(pairs);
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(pairs), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        // Each type takes two GUIDs of 16 bytes, so five input types make 160 bytes and three
        // output types 96. The exact size also makes sure that the loop below compares only data
        // that was read.
        ASSERT_EQ(size, subtypes.size() * 2 * sizeof(GUID));
        for (size_t i = 0; i < subtypes.size(); ++i) {
            // Within a pair the major type comes first and the subtype second.
            EXPECT_EQ(pairs[2 * i], video) << i;
            EXPECT_EQ(pairs[2 * i + 1], subtypes[i]) << i;
        }
    }
    RegCloseKey(key);

    // The type library, from the module's own path, and its interface.
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    // Here the identifier keeps its braces, and the key ends in the library's version. The text is
    // built before the attributes are released, since the GUID is part of them.
    const std::wstring libraryKey = L"TypeLib\\" + Text(attr->guid) + L"\\1.0";
    library->ReleaseTLibAttr(attr);
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, libraryKey, nullptr), L"KOVA MF H265 Encoder Filter Library");
    // The 0 is the neutral language. The platform key follows the bitness of this test, which is
    // also that of the library it loads, so each build checks its own entry.
    const wchar_t* platform = sizeof(void*) == 8 ? L"\\0\\win64" : L"\\0\\win32";
    EXPECT_EQ(_wcsicmp(ReadString(HKEY_CLASSES_ROOT, libraryKey + platform, nullptr).c_str(), path.c_str()),
              0)
        << ReadString(HKEY_CLASSES_ROOT, libraryKey + platform, nullptr).c_str();
    // The default value under the interface's key is its name, as the type library spells it.
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, L"Interface\\" + Text(IID_AutomationInterface), nullptr),
              L"IKMMFH265Encoder");
}

}  // namespace
