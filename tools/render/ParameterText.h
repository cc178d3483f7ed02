#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Reads a value typed on the command line for one of the plug-in's parameters:
    either as the plug-in displays it (mix=50 for "50%", e1_pre=120 for
    "120 ms", e1_level=-6 for "-6.0 dB", e1_pan=L25, e1_type=hall, e2_on=on)
    or normalised, as a host automates it: a plain number directly followed by
    "n" (mix=0.5n). No displayed value of these parameters is a number followed
    by "n", so the two forms cannot be mistaken for each other, and one command
    line may mix them. */
namespace parameter_text
{
/** The parameter's normalised value for `text`, or nullopt with `error` naming
    the value and what the parameter allows. The parameter is the plug-in's own,
    not a hosted proxy, which knows neither the range nor the units: its
    value-to-text function tells the units (the texts at the range's ends), its
    range turns the value into the normalised one, and a choice is one of the
    texts the parameter shows, read back by its own text-to-value function. */
std::optional<float> read (const juce::RangedAudioParameter& parameter, const juce::String& text, juce::String& error);

/** What the parameter accepts, in the words of the error messages:
    "0% to 100%", "ROOM, HALL, ...". */
juce::String allowed (const juce::RangedAudioParameter& parameter);
} // namespace parameter_text
