// The decay law the network sets its line gains by, checked on the loop it is
// written for: a delay fed back through the law's gain must die away by 60 dB
// in the time asked for, whatever the loop's length and the sample rate.

#include "dsp/DecayLaw.h"
#include "dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct LoopCase
{
    float rtSeconds;
    float loopSamples;
    float fs;
};

/** The time a loop of the given length, fed one impulse, takes to lose 60 dB:
    a straight line fitted to the level of its echoes over time (dB against
    seconds), extrapolated to -60 dB. */
double measuredSixtyDbTime (const LoopCase& c)
{
    const auto length = (int32_t) c.loopSamples;
    const float gain = aur::gainFor60DbAfter (c.rtSeconds, c.loopSamples, c.fs);

    aur::DelayLine loop;
    loop.allocate (length + 1);
    const int frames = (int) (1.5f * c.rtSeconds * c.fs);
    std::vector<double> t, db;
    for (int i = 0; i < frames; ++i)
    {
        const float echo = loop.at (loop.writeIndex - length);
        loop.write ((i == 0 ? 1.0f : 0.0f) + gain * echo);
        if (echo != 0.0f)
        {
            t.push_back (i / (double) c.fs);
            db.push_back (20.0 * std::log10 (std::abs ((double) echo)));
        }
    }

    // Least squares: db = a + b t; the 60 dB time is -60 / b.
    const double n = (double) t.size();
    double st = 0, sd = 0, stt = 0, std2 = 0;
    for (size_t k = 0; k < t.size(); ++k)
    {
        st += t[k];
        sd += db[k];
        stt += t[k] * t[k];
        std2 += t[k] * db[k];
    }
    const double slope = (n * std2 - st * sd) / (n * stt - st * st);
    return -60.0 / slope;
}

// Short and long times, loops from a few milliseconds to most of a tenth of a
// second (the network's lines with their allpasses), whole and fractional
// lengths, and the rates a host runs at. A law off by a factor (10 for 20 in
// the exponent, the loop length in seconds for samples) misses by far more
// than the 0.1 % allowed for the echoes' float rounding.
TEST (DecayLaw, ALoopAtTheLawsGainLosesSixtyDbInTheTimeAskedFor)
{
    const LoopCase cases[] = {
        { 0.3f, 1109.0f, 48000.0f },    { 2.0f, 1109.0f, 48000.0f },   { 12.0f, 4305.5f, 48000.0f },
        { 0.5f, 181.0f, 44100.0f },     { 5.0f, 3955.7f, 44100.0f },   { 1.2f, 8611.0f, 96000.0f },
        { 20.0f, 17222.25f, 192000.0f },
    };
    for (const auto& c : cases)
    {
        const double measured = measuredSixtyDbTime (c);
        EXPECT_NEAR (measured / c.rtSeconds, 1.0, 1.0e-3)
            << c.rtSeconds << " s asked, a loop of " << c.loopSamples << " samples at " << c.fs << " Hz: " << measured;
    }
}
} // namespace
