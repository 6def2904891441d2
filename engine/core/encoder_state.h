// The contract between the encoder core's delivery thread and whoever receives its bitstreams, and the core's
// states with their printable names.
#pragma once

#include <mfxstructures.h>

// Receives each finished bitstream on the delivery thread, in submission order; no reference counting. The
// bitstream is valid only during the call. 0: accepted; 1: offer it again on the next pass; any other value:
// delivery failure, which ends the delivery thread.
struct INotifier {
    virtual int NotifyBitstream(mfxBitstream* pBitstream) = 0;

protected:
    ~INotifier() = default;
};

enum EncoderState : int {
    ENCODER_STATE_RUNNING = 0,
    ENCODER_STATE_STOPPED = 1,
    ENCODER_STATE_FAILED = 2,
    ENCODER_STATE_STOPPING = 3,
};

// The state's text; an unknown value is formatted into one of 16 rotating buffers.
const char* GetEncoderStateName(int state);
