// The second-order section that high-passes the encoder's input and the decoder's output,
// each with its own coefficients and its own state kept across frames.
#pragma once

namespace ilbc {

struct HighPassSection {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    // One sample through zero[0..2] / pole[0..2] (pole[0] = 1 is not used), each product
    // added or subtracted in turn.
    float filter(float v, const float *zero, const float *pole)
    {
        float t = zero[0] * v;
        t = t + zero[1] * x1;
        t = t + zero[2] * x2;
        float y = t - pole[1] * y1;
        y = y - pole[2] * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        return y;
    }
};

} // namespace ilbc
