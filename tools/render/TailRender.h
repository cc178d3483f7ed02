#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Runs the prepared plug-in over the input and on into silence for the tail. */
namespace tail_render
{
/** Where a tail counts as gone: the 24-bit output's last 15 bits are noise there. */
inline constexpr double silenceDb = -90.0;

enum class Progress
{
    none,
    terminal, ///< one line, rewritten in place
    lines     ///< a line each time, for a log
};

struct Settings
{
    int block = 512;
    double rate = 48000.0;
    std::optional<double> fixedTail; ///< a tail of exactly this many seconds
    double maxTail = 60.0;           ///< otherwise: until silence, at most this long
    Progress progress = Progress::none;
};

struct Result
{
    juce::AudioBuffer<float> audio; ///< the input's length and the tail
    bool cut = false;               ///< the cap ended the tail before it fell silent
    double endLevelDb = -200.0;     ///< peak of the last tenth of a second
};

Result render (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, const Settings& settings);
} // namespace tail_render
