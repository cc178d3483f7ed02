#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Hands the hosted plug-in an impulse-response file per engine through its
    state block (the only way a host can name a file), then waits until the
    plug-in, which loads responses on its own thread, plays it. */
namespace impulse_files
{
/** Puts `files[e]` (non-empty ones only) into engine e's slot of the plug-in's
    state and restores it. False, with `error`, when the state is not ours. */
bool choose (juce::AudioPluginInstance& plugin, const juce::StringArray& files, juce::String& error);

/** Runs the prepared plug-in until each engine with a file answers an impulse,
    then lets the probes' tails die out, so a render starts from silence.
    Parameters it moves for the probe are put back. */
bool waitUntilPlaying (juce::AudioPluginInstance& plugin, const juce::StringArray& files, int blockSize,
                       double sampleRate, juce::String& error);
} // namespace impulse_files
