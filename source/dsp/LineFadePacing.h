#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace aur
{
/** Decides when the loop lines may begin a crossfade to newly wanted lengths.

    Each crossfade turns a tone in the loop by the phase between its two reads,
    the short way round: at most half a turn. Fades that chain back to back
    while a length moves steadily make a stepped glide whose mean offset can
    reach half a turn per spacing T, 0.5/T Hz. Kept to 5 cents at 440 Hz
    (1.27 Hz) that needs T >= 0.39 s; fades at least spacingSeconds apart keep
    it to 1 Hz, 3.9 cents. A move that then rests for restSeconds is taken up
    at once, so a single jump and the end of a sweep land within a fade and a
    rest; the rest is longer than a host block of 2048 samples at 44.1 kHz
    (46 ms), so a sweep handed over block by block never looks at rest.

    The clocks count the network's own samples from the moments a fade begins
    and the wanted length last moves, so a decision falls on the same sample
    whatever blocks the host sends. Plain counting: safe on the audio thread. */
class LineFadePacing
{
public:
    static constexpr double spacingSeconds = 0.5;
    static constexpr double restSeconds = 0.05;

    /** Sets the clocks for a rate, long at rest: the first move is taken up at once. */
    void prepare (double sampleRate)
    {
        spacing = std::max<int32_t> (1, (int32_t) std::lround (spacingSeconds * sampleRate));
        rest = std::max<int32_t> (1, (int32_t) std::lround (restSeconds * sampleRate));
        sinceFade = spacing;
        rested = rest;
    }

    void targetMoved() { rested = 0; }
    void fadeBegan() { sinceFade = 0; }
    /** Whether a fade to a wanted length may begin now (once none runs). */
    bool mayBegin() const { return rested >= rest || sinceFade >= spacing; }
    /** Samples until mayBegin() turns true with no further move; 0 if it is. */
    int32_t samplesUntilMayBegin() const { return std::max<int32_t> (0, std::min (rest - rested, spacing - sinceFade)); }
    void advance (int32_t n)
    {
        rested = std::min (rest, rested + n);
        sinceFade = std::min (spacing, sinceFade + n);
    }

private:
    int32_t spacing = 1, rest = 1;
    int32_t sinceFade = 1, rested = 1;
};
} // namespace aur
