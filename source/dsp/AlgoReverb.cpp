#include "AlgoReverb.h"

#include <algorithm>

namespace aur
{

void AlgoReverb::prepare (double rate) { sampleRate = (float) rate; }
void AlgoReverb::reset() {}
void AlgoReverb::setSettings (const Settings& s) { settings = s; }

void AlgoReverb::process (const float*, const float*, float* outL, float* outR, int n)
{
    if (n <= 0)
        return;
    std::fill (outL, outL + n, 0.0f);
    std::fill (outR, outR + n, 0.0f);
}

} // namespace aur
