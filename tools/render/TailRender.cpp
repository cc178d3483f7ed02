#include "TailRender.h"

#include <iostream>

namespace tail_render
{
namespace
{
// Silence must last this long before the tail counts as over: the output of a
// short input can pause for both pre-delays in series (2 x 1.5 s) and a tape
// machine's longest echo gap before it goes on.
constexpr double quietHoldSeconds = 4.0;

// The file keeps this much of the silence after the last audible sample.
constexpr double endMarginSeconds = 0.1;

// Renders shorter than this print no progress.
constexpr double progressEverySeconds = 5.0;

class ProgressLine
{
public:
    ProgressLine (Progress modeToUse, double rateToUse, int inputLength)
        : mode (modeToUse), rate (rateToUse), input (inputLength) {}

    ~ProgressLine()
    {
        if (printed && mode == Progress::terminal)
            std::cerr << "\n";
    }

    void update (int rendered, float recentPeak)
    {
        if (mode == Progress::none || rendered < nextAt)
            return;
        nextAt += (int) (progressEverySeconds * rate);
        std::cerr << (mode == Progress::terminal ? "\r" : "") << "rendering: " << juce::String (rendered / rate, 1) << " s"
                  << (rendered <= input ? " of the input's " + juce::String (input / rate, 1) + " s"
                                        : ", tail " + juce::String ((rendered - input) / rate, 1) + " s at "
                                              + juce::String (juce::Decibels::gainToDecibels (recentPeak, -200.0f), 1) + " dBFS")
                  << (mode == Progress::terminal ? "   " : "\n") << std::flush;
        printed = true;
    }

private:
    Progress mode;
    double rate;
    int input;
    int nextAt = (int) (progressEverySeconds * rate);
    bool printed = false;
};
} // namespace

Result render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const Settings& settings)
{
    const auto seconds = [&] (double s) { return (int) std::ceil (s * settings.rate); };
    const int inputLength = input.getNumSamples();
    const int limit = inputLength + seconds (settings.fixedTail.value_or (settings.maxTail));
    const int quietHold = seconds (quietHoldSeconds);
    const auto threshold = (float) juce::Decibels::decibelsToGain (silenceDb);

    Result result;
    juce::AudioBuffer<float>& out = result.audio;
    out.setSize (2, juce::jmin (limit, inputLength + seconds (10.0)));
    juce::AudioBuffer<float> block (2, settings.block);
    juce::MidiBuffer midi;
    ProgressLine progress (settings.progress, settings.rate, inputLength);

    int pos = 0, audibleEnd = 0; // audibleEnd: one past the last sample at or above the threshold
    float recentPeak = 0.0f;
    while (pos < limit)
    {
        if (! settings.fixedTail && pos >= inputLength && pos - audibleEnd >= quietHold)
            break;
        const int n = juce::jmin (settings.block, limit - pos);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, n);
        view.clear();
        if (pos < inputLength)
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom (ch, 0, input, ch, pos, juce::jmin (n, inputLength - pos));
        plugin.processBlock (view, midi);

        if (pos + n > out.getNumSamples())
            out.setSize (2, juce::jmin (limit, juce::jmax (pos + n, out.getNumSamples() * 2)), true, true, true);
        for (int ch = 0; ch < 2; ++ch)
        {
            out.copyFrom (ch, pos, view, ch, 0, n);
            const auto* x = view.getReadPointer (ch);
            for (int i = n; --i >= 0;)
                if (! (std::abs (x[i]) < threshold))
                {
                    audibleEnd = juce::jmax (audibleEnd, pos + i + 1);
                    break;
                }
        }
        recentPeak = view.getMagnitude (0, n);
        pos += n;
        progress.update (pos, recentPeak);
    }

    int length = pos;
    if (! settings.fixedTail)
    {
        // Cut by the cap only when it was still sounding at the very end.
        result.cut = pos >= limit && audibleEnd > limit - seconds (endMarginSeconds);
        if (! result.cut)
            length = juce::jmin (pos, juce::jmax (inputLength, audibleEnd + seconds (endMarginSeconds)));
    }
    out.setSize (2, length, true, true, true);

    const int last = juce::jmin (length, seconds (endMarginSeconds));
    result.endLevelDb = juce::Decibels::gainToDecibels ((double) out.getMagnitude (length - last, last), -200.0);
    return result;
}
} // namespace tail_render
