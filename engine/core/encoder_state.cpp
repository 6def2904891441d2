#include "engine/core/encoder_state.h"

#include "engine/params/code_text.h"

namespace {

constexpr CODE_NAME kStateNames[] = {
    {ENCODER_STATE_RUNNING, "ENCODER_STATE_RUNNING [encoder is running]"},
    {ENCODER_STATE_STOPPED, "ENCODER_STATE_STOPPED [encoder was stopped by a STOP command]"},
    {ENCODER_STATE_FAILED, "ENCODER_STATE_FAILED [encoder stopped because of an error]"},
    {ENCODER_STATE_STOPPING, "ENCODER_STATE_STOPPING [the encoder is about to stop]"},
};

CodeTexts g_StateTexts("Unknown encoder state (%d=0x%08X)");

}  // namespace

const char* GetEncoderStateName(int state)
{
    return g_StateTexts.Text(state, kStateNames);
}
