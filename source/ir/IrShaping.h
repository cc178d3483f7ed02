#pragma once

#include "ResponseBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace aur
{

/** What the knobs ask of an impulse response: the kept fraction (LENGTH, from
    DECAY), the fade-in (ATTACK, from P1) and REVERSE (from P2). Values are
    quantised so that knob noise below one step queues no reload. */
struct IrShape
{
    float length = 1.0f;
    float attack = 0.0f;
    bool reverse = false;

    static IrShape fromKnobs (float decay, float p1, float p2);

    bool operator== (const IrShape& other) const
    {
        return length == other.length && attack == other.attack && reverse == other.reverse;
    }
    bool operator!= (const IrShape& other) const { return ! (*this == other); }
};

/** LENGTH: the share of a response that a DECAY value keeps, from 5 % at 0 (and
    below) to all of it at 1 (and above); not a number keeps all. */
float irLengthShare (float decay);

/** Longest stretch of a file that is read, and most channels used. */
constexpr double irMaxSeconds = 12.0;
constexpr int irMaxChannels = 4;
/** A response is never handed over shorter than this. */
constexpr int irMinLength = 64;
/** Shorter fades than this are inaudible clicks of their own; they are skipped. */
constexpr int irMinAttackSamples = 9;

/** Trims the decoded samples to the shape's length (padding with silence past the
    decoded data), reverses them when asked, then fades the end out and, for an
    attack of at least irMinAttackSamples, the start in. `sampleRate` is the file's. */
ResponseBuffer shapeImpulseResponse (const juce::AudioBuffer<float>& decoded,
                                               const IrShape& shape, double sampleRate);

/** What the status line says about a response of `length` samples. */
juce::String irStatusText (const juce::String& fileNameWithoutExtension, int length,
                           double sampleRate, int fileChannels);

} // namespace aur
