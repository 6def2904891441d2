#include "engine/core/encoder_state.h"

#include <atomic>
#include <cstdio>
#include <iterator>

#include "common/trace/names.h"

namespace {

constexpr CODE_NAME kStateNames[] = {
    {ENCODER_STATE_RUNNING, "ENCODER_STATE_RUNNING [encoder is running]"},
    {ENCODER_STATE_STOPPED, "ENCODER_STATE_STOPPED [encoder was stopped by a STOP command]"},
    {ENCODER_STATE_FAILED, "ENCODER_STATE_FAILED [encoder stopped because of an error]"},
    {ENCODER_STATE_STOPPING, "ENCODER_STATE_STOPPING [the encoder is about to stop]"},
};

constexpr int RING_SIZE = 16;
constexpr int TEXT_SIZE = 50;
char g_szUnknownState[RING_SIZE][TEXT_SIZE];
std::atomic<unsigned> g_nUnknownState{0};

}  // namespace

const char* GetEncoderStateName(int state)
{
    if (const CODE_NAME* row =
            FindCodeName(static_cast<DWORD>(state), kStateNames, static_cast<int>(std::size(kStateNames)))) {
        return row->name;
    }
    char* text = g_szUnknownState[g_nUnknownState.fetch_add(1, std::memory_order_relaxed) % RING_SIZE];
    snprintf(text, TEXT_SIZE, "Unknown encoder state (%d=0x%08X)", state, static_cast<unsigned>(state));
    return text;
}
