#pragma once

#include "SwitchFade.h"

#include <cmath>
#include <vector>

namespace aur
{

/** Which signal feeds which engine, and the crossover when that changes.

    A routing change (or, in SERIE, engine 1 going on or off) would swap the
    engines' inputs from one sample to the next; that step reverberates as a
    click. Instead the old and the new inputs cross over for a short time. Only
    the inputs are mixed: each engine still runs once, and the reverbs, being
    linear, carry the crossover on smoothly. */
struct SignalFlow
{
    enum Kind
    {
        parallel, // both engines hear the input (PARALLELO, and SERIE with engine 1 off)
        chain,    // engine 2 hears half of engine 1 (SERIE)
        split     // left input to engine 1, right to engine 2 (SPLIT)
    };

    static constexpr double crossoverSeconds = 0.02;

    int current = -1; // none before the first block
    int previous = parallel;
    SwitchFade fade; // 1: the current flow alone
    std::vector<float> engine1Input; // engine 1's input while crossing over: left, then right from maxBlock on
    std::vector<float> gain;         // the crossover's gain per sample of a chunk
    int maxBlock = 0;

    void prepare (double sampleRate, int chunk)
    {
        fade.setLength ((int) std::floor (crossoverSeconds * sampleRate));
        fade.snap (true);
        maxBlock = chunk;
        engine1Input.assign (2 * (size_t) chunk, 0.0f);
        gain.assign ((size_t) chunk, 0.0f);
    }

    /** Called once per chunk with the flow its parameters ask for. */
    void select (int kind)
    {
        if (current < 0)
        {
            current = kind;
            fade.snap (true);
        }
        else if (kind != current)
        {
            previous = current;
            current = kind;
            fade.snap (false);
            fade.moveTowards (true);
        }
    }

    bool crossing() const { return ! fade.isUp(); }
};
} // namespace aur
