/*
 * Synthesises a short stereo phrase: four plucked notes panned from left to right, a click, then a
 * centred chord, with room behind for a tail. pluck and click add into the cleared buffer, so
 * sounds may overlap. They draw from one generator with a fixed seed, so the phrase repeats
 * exactly, and moving or adding a call changes the noise of those after it.
 */
#include "DemoPhrase.h"

#include <cmath>

namespace
{
/** Karplus-Strong string: a noise burst recirculating through a damped delay. */
void pluck (juce::AudioBuffer<float>& out, double fs, double at, double hz, float gain, float pan, juce::Random& rng)
{
    // The loop length sets the pitch: 48000 / 220 rounds to 218 samples.
    const int period = juce::jmax (2, (int) std::round (fs / hz));
    std::vector<float> line ((size_t) period);
    for (auto& x : line)
        x = rng.nextFloat() * 2.0f - 1.0f;

    const int start = (int) (at * fs);
    const int length = juce::jmin (out.getNumSamples() - start, (int) (1.2 * fs));
    // Equal-power pan for pan from -1 to 1: the squares of left and right add up to gain squared.
    const float left = gain * std::sqrt (0.5f * (1.0f - pan)), right = gain * std::sqrt (0.5f * (1.0f + pan));
    float previous = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        auto& x = line[(size_t) (i % period)];
        const float y = x;
        x = 0.996f * 0.5f * (x + previous); // averaging two samples damps the top first
        previous = y;
        const float fade = i > length - 2000 ? (float) (length - i) / 2000.0f : 1.0f;
        out.addSample (0, start + i, y * left * fade);
        out.addSample (1, start + i, y * right * fade);
    }
}

/** A short band of noise with a fast decay: a rim click the reverb answers plainly. */
void click (juce::AudioBuffer<float>& out, double fs, double at, float gain, juce::Random& rng)
{
    const int start = (int) (at * fs);
    const int length = juce::jmin (out.getNumSamples() - start, (int) (0.03 * fs));
    float lp = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        lp += (rng.nextFloat() * 2.0f - 1.0f - lp) * 0.35f;
        // At the 30 ms cut the envelope is down to exp (-7.5), about 0.0006, so the click ends
        // without a fade.
        const float y = gain * lp * std::exp (-(float) i / (float) (0.004 * fs));
        out.addSample (0, start + i, y);
        out.addSample (1, start + i, y);
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoPhrase (double fs, double tailSeconds)
{
    const double phraseSeconds = 2.4;
    juce::AudioBuffer<float> out (2, (int) ((phraseSeconds + tailSeconds) * fs));
    out.clear();
    juce::Random rng (2024);

    const double notes[] = { 220.0, 277.18, 329.63, 440.0 }; // A minor-ish arpeggio
    for (int i = 0; i < 4; ++i)
        pluck (out, fs, 0.05 + 0.3 * i, notes[i], 0.35f, -0.6f + 0.4f * (float) i, rng);
    click (out, fs, 1.35, 0.6f, rng);
    // Starting at 1.7 s and lasting up to 1.2 s, the chord rings past the 2.4 s phrase into the
    // tail.
    for (double hz : { 220.0, 329.63, 440.0, 554.37 })
        pluck (out, fs, 1.7, hz, 0.2f, 0.0f, rng);
    return out;
}
