// Integer stepping of D outputs over S inputs: output x reads input floor(x * S / D), with the remainder
// (x * S) mod D alongside, by additions and one comparison per step. Internal to the resampler.
#pragma once

struct Stepper {
    Stepper(int inputs, int outputs) : whole(inputs / outputs), remainder(inputs % outputs), outputs(outputs)
    {}

    void Next()
    {
        index += whole;
        fraction += remainder;
        if (fraction >= outputs) {
            fraction -= outputs;
            ++index;
        }
    }

    int whole;
    int remainder;
    int outputs;
    int index = 0;     // the input of the current output
    int fraction = 0;  // its remainder, 0 .. outputs - 1
};
