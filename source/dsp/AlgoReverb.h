#pragma once

#include "DelayLine.h"

#include <cstdint>

namespace aur
{

/** Sixteen-line feedback delay network behind ROOM, HALL, CHAMBER, PLATE and CLOUD. */
class AlgoReverb
{
public:
    /** The knob snapshot the engine hands over every chunk. */
    struct Settings
    {
        int32_t machine = 1;
        float decay = 0.5f;
        float pre = 20.0f;
        float tone = 0.5f;
        float mod = 0.3f;
        float p1 = 0.5f;
        float p2 = 0.5f;
        bool infinite = false;
    };

    void prepare (double sampleRate);
    void reset();
    void setSettings (const Settings& s);
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);

private:
    float sampleRate = 48000.0f;
    Settings settings;
};

} // namespace aur
