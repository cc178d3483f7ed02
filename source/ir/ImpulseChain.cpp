#include "PluginProcessor.h"

#include <cmath>

namespace
{
// The pre-delay glides 0.05 % of the way per sample, so moving PRE-DELAY never clicks.
constexpr float preDelayGlide = 0.0005f;
constexpr float maxPreDelayMs = 1500.0f;
// The tilt runs at a fixed level of -3 dB and splits at 900 Hz (2 pi 900).
constexpr float tiltLevel = 0.708f;
constexpr float tiltSplitRadians = 5654.8667f;

/** Linear read d samples behind the sample just written (d = 0 returns it). */
inline float readBehind (const aur::DelayLine& line, float d)
{
    const auto whole = (int32_t) d;
    const float frac = d - (float) whole;
    const float a = line.at (line.writeIndex - whole - 1);
    const float b = line.at (line.writeIndex - whole - 2);
    return a + (b - a) * frac;
}

void tilt (float* x, int n, float& state, float coef, float lowGain, float highGain)
{
    for (int i = 0; i < n; ++i)
    {
        state += (x[i] - state) * coef;
        x[i] = state * lowGain + (x[i] - state) * highGain;
    }
}

void convolveInPlace (juce::dsp::Convolution& conv, juce::AudioBuffer<float>& buffer, int n)
{
    juce::dsp::AudioBlock<float> block (buffer);
    auto part = block.getSubBlock (0, (size_t) n);
    conv.process (juce::dsp::ProcessContextReplacing<float> (part));
}
} // namespace

void AurevoProcessor::processImpulseChain (int engine, float* outL, float* outR, int n, float tone, float pre)
{
    auto& e = engines[(size_t) engine];
    e.irHandover.deliver (e.convA, e.convB);
    if (n <= 0)
        return;

    const auto fs = (float) currentSampleRate;
    auto* l = e.scratch.getWritePointer (0);
    auto* r = e.scratch.getWritePointer (1);

    const float target = (pre < 0.0f ? 0.0f : std::min (pre, maxPreDelayMs) * 0.001f) * fs;
    for (int i = 0; i < n; ++i)
    {
        e.irPreDelaySamples += (target - e.irPreDelaySamples) * preDelayGlide;
        e.irPreDelayL.write (l[i]);
        e.irPreDelayR.write (r[i]);
        l[i] = readBehind (e.irPreDelayL, e.irPreDelaySamples);
        r[i] = readBehind (e.irPreDelayR, e.irPreDelaySamples);
    }

    if (e.trueStereo.load())
    {
        // convA takes the left input to both outputs, convB the right input.
        e.scratchR.copyFrom (0, 0, e.scratch, 1, 0, n);
        e.scratchR.copyFrom (1, 0, e.scratch, 1, 0, n);
        e.scratch.copyFrom (1, 0, e.scratch, 0, 0, n);
        convolveInPlace (e.convA, e.scratch, n);
        convolveInPlace (e.convB, e.scratchR, n);
        juce::FloatVectorOperations::add (outL, l, e.scratchR.getReadPointer (0), n);
        juce::FloatVectorOperations::add (outR, r, e.scratchR.getReadPointer (1), n);
    }
    else
    {
        convolveInPlace (e.convA, e.scratch, n);
        juce::FloatVectorOperations::copy (outL, l, n);
        juce::FloatVectorOperations::copy (outR, r, n);
    }

    const float coef = 1.0f - std::exp (-tiltSplitRadians / fs);
    const float t = std::pow (2.5f, 2.0f * tone - 1.0f);
    const float highGain = tiltLevel * t;
    const float lowGain = tiltLevel / std::sqrt (t);
    tilt (outL, n, e.irTiltStateL, coef, lowGain, highGain);
    tilt (outR, n, e.irTiltStateR, coef, lowGain, highGain);
}
