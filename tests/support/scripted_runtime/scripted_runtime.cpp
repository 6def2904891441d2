// The script's controls and the record of calls as a test reads it.

#include "tests/support/scripted_runtime/runtime_state.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// Turns a test's instructions into changes of the shared runtime state and hands back copies of
// what was recorded. The object has no data of its own: constructing it resets the state, and its
// methods then work on that state under the mutex. Rules are appended in the order given and
// looked up when a call begins, so a new rule affects only calls that start after it.
ScriptedRuntime::ScriptedRuntime()
{
    RuntimeState& state = RuntimeState::Get();
    std::lock_guard lock(state.mutex);
    state.Reset();
}

// Lets threads waiting on held tasks go on. Sessions, rules and the record stay until the next
// construction resets them.
ScriptedRuntime::~ScriptedRuntime()
{
    ReleaseTasks();
}

namespace {

// Runs one change with the mutex held. The change must not call another method of the script,
// which would lock the same mutex again.
template <class Change>
void Script(Change change)
{
    RuntimeState& state = RuntimeState::Get();
    std::lock_guard lock(state.mutex);
    change(state);
}

}  // namespace

void ScriptedRuntime::UseHardware(mfxIMPL impl)
{
    Script([&](RuntimeState& state) {
        state.hardware = true;
        state.hardwareImpl = impl;
    });
}

void ScriptedRuntime::SetApiVersion(mfxU16 major, mfxU16 minor)
{
    // mfxVersion stores the minor number first, hence the swapped order.
    Script([&](RuntimeState& state) { state.apiVersion = {{minor, major}}; });
}

void ScriptedRuntime::AcceptPlugin(const mfxPluginUID& uid, On on)
{
    Script([&](RuntimeState& state) { state.plugins.push_back({uid, on}); });
}

void ScriptedRuntime::RefuseAllPlugins()
{
    Script([](RuntimeState& state) { state.plugins.clear(); });
}

void ScriptedRuntime::Fail(std::string_view call, int occurrence, mfxStatus status)
{
    Script([&](RuntimeState& state) {
        state.rules.push_back({std::string(call), occurrence, occurrence, status, false});
    });
}

void ScriptedRuntime::FailFrom(std::string_view call, int occurrence, mfxStatus status)
{
    Script([&](RuntimeState& state) {
        // Both ends of a rule are inclusive, so INT_MAX leaves it open-ended.
        state.rules.push_back({std::string(call), occurrence, INT_MAX, status, false});
    });
}

void ScriptedRuntime::Answer(std::string_view call, int occurrence, mfxStatus status)
{
    Script([&](RuntimeState& state) {
        // The last value, perform, is what separates this from Fail: the call does its work and
        // Done then swaps the status.
        state.rules.push_back({std::string(call), occurrence, occurrence, status, true});
    });
}

void ScriptedRuntime::DeviceBusy(std::string_view call, int times)
{
    Script([&](RuntimeState& state) {
        // Counts from the calls already made: after two calls, times = 3 covers occurrences 3 to
        // 5. With times = 0 the range is empty and matches nothing.
        const auto made = state.occurrences.find(call);
        const int next = (made == state.occurrences.end() ? 0 : made->second) + 1;
        state.rules.push_back({std::string(call), next, next + times - 1, MFX_WRN_DEVICE_BUSY, false});
    });
}

void ScriptedRuntime::SetEncoderDelay(int frames)
{
    Script([&](RuntimeState& state) { state.encoderDelay = frames; });
}

void ScriptedRuntime::SetSurfaceCounts(mfxU16 encoder, mfxU16 vpp)
{
    Script([&](RuntimeState& state) {
        state.encoderSurfaces = encoder;
        state.vppSurfaces = vpp;
    });
}

void ScriptedRuntime::SetKeyFramePrefix(std::vector<mfxU8> bytes)
{
    Script([&](RuntimeState& state) { state.keyFramePrefix = std::move(bytes); });
}

void ScriptedRuntime::InspectSurfaces(SurfaceInspector inspector)
{
    Script([&](RuntimeState& state) { state.inspector = std::move(inspector); });
}

void ScriptedRuntime::HoldSurfaces()
{
    Script([](RuntimeState& state) { state.holdSurfaces = true; });
}

void ScriptedRuntime::ReleaseSurfaces()
{
    Script([](RuntimeState& state) {
        state.holdSurfaces = false;
        // Each entry stands for one lowering that was kept back. The surfaces are written to here,
        // so they must still exist.
        for (mfxFrameSurface1* surface : state.heldLocks)
            std::atomic_ref<mfxU16>(surface->Data.Locked).fetch_sub(1);
        state.heldLocks.clear();
    });
}

void ScriptedRuntime::HoldTasks()
{
    Script([](RuntimeState& state) { state.holdTasks = true; });
}

void ScriptedRuntime::ReleaseTasks()
{
    // The flag changes under the mutex before the notification, so a waiter that tests it under
    // the same mutex cannot miss the change. Notifying after the unlock lets woken threads take
    // the mutex at once.
    Script([](RuntimeState& state) { state.holdTasks = false; });
    RuntimeState::Get().tasksReleased.notify_all();
}

std::vector<ScriptedCall> ScriptedRuntime::Calls() const
{
    RuntimeState& state = RuntimeState::Get();
    std::lock_guard lock(state.mutex);
    // Copied while locked, so the caller can read it as other threads add calls. A call still in
    // progress appears with MFX_ERR_NONE until Done stores its answer.
    return state.calls;
}

std::vector<ScriptedCall> ScriptedRuntime::Calls(std::string_view name) const
{
    std::vector<ScriptedCall> calls = Calls();
    // The whole name must match; the filter works on the copy and leaves the record as it is.
    std::erase_if(calls, [&](const ScriptedCall& call) { return call.name != name; });
    return calls;
}

std::vector<std::string> ScriptedRuntime::CallNames() const
{
    std::vector<std::string> names;
    for (const ScriptedCall& call : Calls())
        names.push_back(call.name);
    return names;
}

int ScriptedRuntime::Count(std::string_view name) const
{
    // Includes calls that failed and calls still in progress.
    return static_cast<int>(Calls(name).size());
}

int ScriptedRuntime::OpenSessions() const
{
    RuntimeState& state = RuntimeState::Get();
    std::lock_guard lock(state.mutex);
    return static_cast<int>(state.sessions.size());
}
