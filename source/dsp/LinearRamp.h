#pragma once

#include <cmath>

namespace aur
{
/** A value that moves to its target in equal steps, one per sample, over a
    fixed number of samples. Every step is rounded as the framework's linear
    smoother rounds it (the step is the float distance over the float count of
    steps left, added once per sample; the last sample lands on the target
    exactly), so a strip built on it sounds bit for bit as one built on that. */
class LinearRamp
{
public:
    /** Steps of a ramp of `seconds` at `sampleRate`, rounded down; ends any ramp. */
    void reset (double sampleRate, double seconds) noexcept { reset ((int) std::floor (seconds * sampleRate)); }

    void reset (int steps) noexcept
    {
        stepsToTarget = steps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    void setTargetValue (float v) noexcept
    {
        if (v == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }
        target = v;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (! isSmoothing())
            return target;
        --countdown;
        if (isSmoothing())
            current += step;
        else
            current = target;
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getTargetValue() const noexcept { return target; }
    float getCurrentValue() const noexcept { return current; }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace aur
