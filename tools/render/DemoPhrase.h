#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A short stereo phrase made on the spot, so the demo needs no audio file:
    four plucked notes panned across the image, a rim click and a final chord,
    followed by tailSeconds of silence for the reverb to ring out. */
juce::AudioBuffer<float> makeDemoPhrase (double sampleRate, double tailSeconds);
