// The SDK's C functions. MFXInit finds a runtime library, and every other function hands its call on to the
// runtime that opened the session. Sessions share nothing, so no call takes a lock; there is no global state.

#include <windows.h>

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <array>
#include <cstdint>
#include <new>

#include "platform/mfx/dispatcher/functions.h"
#include "platform/mfx/dispatcher/runtime_library.h"

namespace mfx_dispatcher {
namespace {

// Indexes into a session's table of the runtime's functions.
enum class Function : unsigned {
    // The order must be that of FUNCTION_NAMES, because Bind fills slot i with the address of name
    // i. The static_assert below compares only the number of entries, not their order.
    MFXInit,
    MFXInitEx,
    MFXClose,
    MFXJoinSession,
    MFXCloneSession,
// The same macro list yields the enumerators, the names and the exported functions, so an entry
// added to it appears in all three.
#define KENC_FUNCTION_INDEX(name, parameters, arguments) name,
    KENC_MFX_FORWARDED_FUNCTIONS(KENC_FUNCTION_INDEX)
#undef KENC_FUNCTION_INDEX
        Count
};

constexpr const char* FUNCTION_NAMES[] = {"MFXInit",
                                          "MFXInitEx",
                                          "MFXClose",
                                          "MFXJoinSession",
                                          "MFXCloneSession",
#define KENC_FUNCTION_NAME(name, parameters, arguments) #name,
                                          KENC_MFX_FORWARDED_FUNCTIONS(KENC_FUNCTION_NAME)
#undef KENC_FUNCTION_NAME
};
static_assert(std::size(FUNCTION_NAMES) == static_cast<size_t>(Function::Count));

constexpr uint32_t SESSION_MAGIC = 0x5053464D;  // "MFSP"

// What the application holds as its mfxSession.
struct Session {
    uint32_t magic = SESSION_MAGIC;
    HMODULE module = nullptr;  // one reference of its own
    mfxSession runtime = nullptr;
    mfxIMPL impl = 0;
    std::array<FARPROC, static_cast<size_t>(Function::Count)> functions{};

    // F has to be the type of the function in that slot; the cast cannot check it. The result is
    // null when the runtime does not export the function.
    template <typename F>
    F Get(Function function) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(functions[static_cast<size_t>(function)]));
    }
};

// Null and a wrong magic both give null, which the callers answer with MFX_ERR_INVALID_HANDLE. The
// check reads through the handle, so a non-null one has to point to readable memory.
Session* FromHandle(mfxSession handle)
{
    auto* session = reinterpret_cast<Session*>(handle);
    return session && session->magic == SESSION_MAGIC ? session : nullptr;
}

mfxSession ToHandle(Session* session)
{
    return reinterpret_cast<mfxSession>(session);
}

// Drops the session's library reference and its memory. It does not close the runtime's session,
// which is the caller's part.
void Destroy(Session* session)
{
    session->magic = 0;
    FreeLibrary(session->module);
    delete session;
}

// A session on a library that is not yet opened; null when the library lacks the functions every session
// needs.
Session* Bind(HMODULE module)
{
    auto* session = new (std::nothrow) Session;
    if (!session)
        return nullptr;
    // A session that is returned takes over the caller's reference on the module. On null the
    // reference stays with the caller, and Open frees it.
    session->module = module;
    for (size_t i = 0; i < session->functions.size(); ++i)
        session->functions[i] = GetProcAddress(module, FUNCTION_NAMES[i]);
    // Other slots may be null: Open falls back from MFXInitEx to MFXInit, and the remaining
    // functions answer MFX_ERR_UNSUPPORTED.
    if (!session->functions[static_cast<size_t>(Function::MFXInit)] ||
        !session->functions[static_cast<size_t>(Function::MFXClose)]) {
        session->module = nullptr;
        delete session;
        return nullptr;
    }
    return session;
}

#ifdef _WIN64
constexpr const wchar_t* HARDWARE_LIBRARY = L"libmfxhw64.dll";
constexpr const wchar_t* SOFTWARE_LIBRARY = L"libmfxsw64.dll";
#else
constexpr const wchar_t* HARDWARE_LIBRARY = L"libmfxhw32.dll";
constexpr const wchar_t* SOFTWARE_LIBRARY = L"libmfxsw32.dll";
#endif

// hardware picks the library file, base the implementation that is asked of it.
struct Candidate {
    bool hardware;
    mfxIMPL base;
};

// The implementations that a request may be met by, in the order in which they are tried.
size_t Candidates(mfxIMPL base, Candidate (&out)[5])
{
    constexpr mfxIMPL ADAPTERS[] = {MFX_IMPL_HARDWARE, MFX_IMPL_HARDWARE2, MFX_IMPL_HARDWARE3,
                                    MFX_IMPL_HARDWARE4};
    size_t count = 0;
    switch (base) {
    case MFX_IMPL_SOFTWARE: out[count++] = {false, MFX_IMPL_SOFTWARE}; break;
    case MFX_IMPL_HARDWARE:
    case MFX_IMPL_HARDWARE2:
    case MFX_IMPL_HARDWARE3:
    case MFX_IMPL_HARDWARE4: out[count++] = {true, base}; break;
    // Plain AUTO tries the first adapter and then software. AUTO_ANY tries all four adapters
    // before software, which fills the five places of out.
    case MFX_IMPL_AUTO:
        out[count++] = {true, MFX_IMPL_HARDWARE};
        out[count++] = {false, MFX_IMPL_SOFTWARE};
        break;
    case MFX_IMPL_HARDWARE_ANY:
    case MFX_IMPL_AUTO_ANY:
        for (mfxIMPL adapter : ADAPTERS)
            out[count++] = {true, adapter};
        if (base == MFX_IMPL_AUTO_ANY)
            out[count++] = {false, MFX_IMPL_SOFTWARE};
        break;
    // An unknown base gives no candidates, and Open then reports MFX_ERR_UNSUPPORTED without
    // loading a library.
    default: break;
    }
    return count;
}

using InitFunction = decltype(&MFXInit);
using InitExFunction = decltype(&MFXInitEx);

// Opens a session on the first runtime that accepts it. `version` is null when the caller gave none.
mfxStatus Open(mfxInitParam par, const mfxVersion* version, bool extended, mfxSession* handle)
{
    if (!handle)
        return MFX_ERR_NULL_PTR;
    *handle = nullptr;
    Candidate candidates[5];
    // The low byte names the implementation and the higher bits say how to use it, so they go
    // along to each candidate: AUTO_ANY with MFX_IMPL_VIA_D3D11 is first tried as HARDWARE with
    // MFX_IMPL_VIA_D3D11.
    const size_t count = Candidates(par.Implementation & 0xFF, candidates);
    const mfxIMPL flags = par.Implementation & ~static_cast<mfxIMPL>(0xFF);
    for (size_t i = 0; i < count; ++i) {
        HMODULE module = LoadRuntimeLibrary(candidates[i].hardware ? HARDWARE_LIBRARY : SOFTWARE_LIBRARY);
        if (!module)
            continue;
        Session* session = Bind(module);
        if (!session) {
            FreeLibrary(module);
            continue;
        }
        mfxStatus status;
        // A fresh copy for each candidate, since MFXInit takes a pointer that it may write
        // through; the next runtime is still asked for the caller's version.
        mfxVersion requested = version ? *version : mfxVersion{};
        par.Implementation = candidates[i].base | flags;
        // A runtime without MFXInitEx is opened through MFXInit, which receives only the
        // implementation and the version from par.
        if (extended && session->functions[static_cast<size_t>(Function::MFXInitEx)]) {
            status = session->Get<InitExFunction>(Function::MFXInitEx)(par, &session->runtime);
        } else {
            status = session->Get<InitFunction>(Function::MFXInit)(
                par.Implementation, version ? &requested : nullptr, &session->runtime);
        }
        // Warnings are positive, so a session opened with one counts as a success and the caller
        // gets the warning.
        if (status >= MFX_ERR_NONE && session->runtime) {
            session->impl = par.Implementation;
            *handle = ToHandle(session);
            return status;
        }
        Destroy(session);
    }
    // The answers of the single candidates are not kept; the caller sees this one status for all
    // of them.
    return MFX_ERR_UNSUPPORTED;
}

// Swaps the application's handle for the runtime's session and passes the other arguments on
// unchanged. Signature is the SDK's declared type of the same function.
template <Function F, typename Signature, typename... Arguments>
mfxStatus Forward(mfxSession handle, Arguments... arguments)
{
    const Session* session = FromHandle(handle);
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    const auto function = session->Get<Signature>(F);
    if (!function)
        return MFX_ERR_UNSUPPORTED;
    return function(session->runtime, arguments...);
}

}  // namespace
}  // namespace mfx_dispatcher

using namespace mfx_dispatcher;

extern "C" {

mfxStatus MFX_CDECL MFXInit(mfxIMPL impl, mfxVersion* ver, mfxSession* session)
{
    mfxInitParam par{};
    par.Implementation = impl;
    if (ver)
        par.Version = *ver;
    // ver is passed beside par so that a null stays visible: the runtime's MFXInit then gets a
    // null version as well.
    return Open(par, ver, false, session);
}

mfxStatus MFX_CDECL MFXInitEx(mfxInitParam par, mfxSession* session)
{
    return Open(par, &par.Version, true, session);
}

mfxStatus MFX_CDECL MFXClose(mfxSession handle)
{
    Session* session = FromHandle(handle);
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    // The runtime closes its session first, while its library is still loaded; Destroy may unload
    // it.
    const mfxStatus status = session->Get<decltype(&MFXClose)>(Function::MFXClose)(session->runtime);
    // A session that the runtime keeps open (a parent with joined children) stays usable.
    if (status >= MFX_ERR_NONE)
        Destroy(session);
    return status;
}

mfxStatus MFX_CDECL MFXJoinSession(mfxSession handle, mfxSession childHandle)
{
    Session* session = FromHandle(handle);
    Session* child = FromHandle(childHandle);
    if (!session || !child)
        return MFX_ERR_INVALID_HANDLE;
    const auto join = session->Get<decltype(&MFXJoinSession)>(Function::MFXJoinSession);
    // A runtime can only join sessions of its own making, so both have to come from the same
    // loaded library.
    if (!join || child->module != session->module)
        return MFX_ERR_UNSUPPORTED;
    return join(session->runtime, child->runtime);
}

mfxStatus MFX_CDECL MFXCloneSession(mfxSession handle, mfxSession* cloneHandle)
{
    Session* session = FromHandle(handle);
    if (!session)
        return MFX_ERR_INVALID_HANDLE;
    if (!cloneHandle)
        return MFX_ERR_NULL_PTR;
    *cloneHandle = nullptr;
    const auto clone = session->Get<decltype(&MFXCloneSession)>(Function::MFXCloneSession);
    if (!clone)
        return MFX_ERR_UNSUPPORTED;
    // The copy holds a reference of its own on the library.
    HMODULE module = nullptr;
    // A module handle is the module's base address, so it serves as the address to look up, and
    // without the flag that leaves the count unchanged the call adds a reference. Destroy(copy) or
    // the FreeLibrary below gives it back.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(session->module), &module))
        return MFX_ERR_UNKNOWN;
    // Copies the function table too, which is valid because the module is the same.
    auto* copy = new (std::nothrow) Session(*session);
    if (!copy) {
        FreeLibrary(module);
        return MFX_ERR_MEMORY_ALLOC;
    }
    // Cleared so that the original's session is not taken for the clone's if the runtime sets
    // none; success without a session becomes MFX_ERR_UNKNOWN.
    copy->runtime = nullptr;
    const mfxStatus status = clone(session->runtime, &copy->runtime);
    if (status < MFX_ERR_NONE || !copy->runtime) {
        Destroy(copy);
        return status < MFX_ERR_NONE ? status : MFX_ERR_UNKNOWN;
    }
    *cloneHandle = ToHandle(copy);
    return status;
}

// Plug-ins are known to this dispatcher only when the application registers them itself.
mfxStatus MFX_CDECL MFXVideoUSER_Load(mfxSession session, const mfxPluginUID* uid, mfxU32)
{
    if (!FromHandle(session))
        return MFX_ERR_INVALID_HANDLE;
    return uid ? MFX_ERR_NOT_FOUND : MFX_ERR_NULL_PTR;
}

mfxStatus MFX_CDECL MFXVideoUSER_LoadByPath(mfxSession session, const mfxPluginUID* uid, mfxU32,
                                            const mfxChar* path, mfxU32)
{
    if (!FromHandle(session))
        return MFX_ERR_INVALID_HANDLE;
    return uid && path ? MFX_ERR_NOT_FOUND : MFX_ERR_NULL_PTR;
}

mfxStatus MFX_CDECL MFXVideoUSER_UnLoad(mfxSession session, const mfxPluginUID* uid)
{
    if (!FromHandle(session))
        return MFX_ERR_INVALID_HANDLE;
    return uid ? MFX_ERR_NOT_FOUND : MFX_ERR_NULL_PTR;
}

// Removes the parentheses that let a whole parameter list travel as one macro argument. The
// arguments keep theirs and form the call's own pair in Forward.
#define KENC_UNPACK(...) __VA_ARGS__
#define KENC_FORWARDING_FUNCTION(name, parameters, arguments)      \
    mfxStatus MFX_CDECL name(KENC_UNPACK parameters)               \
    {                                                              \
        return Forward<Function::name, decltype(&name)> arguments; \
    }
KENC_MFX_FORWARDED_FUNCTIONS(KENC_FORWARDING_FUNCTION)
#undef KENC_FORWARDING_FUNCTION
#undef KENC_UNPACK

}  // extern "C"
