#pragma once

#include <algorithm>
#include <cmath>

namespace aur
{
/** A gain between 0 and 1 that moves along a raised cosine, one step per
    sample, over a fixed number of samples. The curve starts and ends flat, so
    a signal faded by it gains nothing far from its own spectrum; its ends are
    exact, so at 1 a signal passes bit for bit and at 0 it is silent. */
class SwitchFade
{
public:
    void setLength (int samples)
    {
        length = std::max (1, samples);
        position = rising ? length : 0;
    }

    /** Jumps to an end: up = 1, otherwise 0. */
    void snap (bool up)
    {
        rising = up;
        position = up ? length : 0;
    }

    void moveTowards (bool up) { rising = up; }

    bool isUp() const { return rising && position == length; }
    bool isDown() const { return ! rising && position == 0; }

    /** While falling: the samples left up to and including the first at 0. */
    int samplesToSilence() const { return position; }

    float next()
    {
        if (rising ? position < length : position > 0)
            position += rising ? 1 : -1;
        if (position == length)
            return 1.0f;
        if (position == 0)
            return 0.0f;
        return 0.5f - 0.5f * std::cos (3.14159265f * (float) position / (float) length);
    }

private:
    int length = 1;
    int position = 1;
    bool rising = true;
};
} // namespace aur
