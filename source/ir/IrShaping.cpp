#include "IrShaping.h"

#include <algorithm>
#include <cmath>

namespace aur
{

float irLengthShare (float decay)
{
    // std::min (1, NaN) is 1: a value that is no number keeps the whole response.
    return decay < 0.0f ? 0.05f : 0.05f + 0.95f * std::min (1.0f, decay);
}

IrShape IrShape::fromKnobs (float decay, float p1, float p2)
{
    // std::round sends halves away from zero, as the steps are defined.
    IrShape s;
    s.length = std::round (irLengthShare (decay) * 100.0f) / 100.0f;
    s.attack = std::round (p1 * 50.0f) / 50.0f;
    s.reverse = p2 >= 0.5f;
    return s;
}

ResponseBuffer shapeImpulseResponse (const juce::AudioBuffer<float>& decoded,
                                               const IrShape& shape, double sampleRate)
{
    const int channels = decoded.getNumChannels();
    const int read = decoded.getNumSamples();
    const int length = std::max (irMinLength, (int) ((float) read * shape.length));

    ResponseBuffer out (channels, length);  // silent past the decoded data
    const int kept = std::min (length, read);
    for (int ch = 0; ch < channels; ++ch)
        out.copyFrom (ch, 0, decoded, ch, 0, kept);

    if (shape.reverse)
        for (int ch = 0; ch < channels; ++ch)
            std::reverse (out.getWritePointer (ch), out.getWritePointer (ch) + length);

    // Fade-out over the last tenth (at least 32 samples): the gain starts at 1 and
    // the last sample keeps 1/F, so a cut response never ends on a step.
    const int fadeOut = std::max (32, length / 10);
    const int fadeStart = length - fadeOut;
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = out.getWritePointer (ch, fadeStart);
        for (int k = 0; k < fadeOut; ++k)
            x[k] *= 1.0f - (float) k / (float) fadeOut;
    }

    // Fade-in: ATTACK times half the kept length, but never more than ATTACK times one second.
    const auto attack = (int) (sampleRate * (double) shape.attack
                               * std::min (0.5 * (double) length / sampleRate, 1.0));
    if (attack >= irMinAttackSamples)
    {
        const int ramp = std::min (attack, fadeStart);
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = out.getWritePointer (ch);
            for (int k = 0; k < ramp; ++k)
                x[k] *= (float) k / (float) ramp;
        }
    }

    return out;
}

juce::String irStatusText (const juce::String& fileNameWithoutExtension, int length,
                           double sampleRate, int fileChannels)
{
    const char* kind = fileChannels >= 4 ? "  TRUE ST" : fileChannels >= 2 ? "  ST" : "  MONO";
    return fileNameWithoutExtension + "  " + juce::String ((double) length / sampleRate, 1) + " s" + kind;
}

} // namespace aur
