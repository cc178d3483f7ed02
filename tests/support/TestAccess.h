#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <limits>

/** Reaches the processor's private state for tests; the processor befriends it. */
struct AurevoProcessorTestAccess
{
    static double sampleRate (const AurevoProcessor& p) { return p.currentSampleRate; }
    static int maxBlockSize (const AurevoProcessor& p) { return p.maxBlockSize; }
    static int editValue (const AurevoProcessor& p) { return p.editValue.load(); }
    static void setEditValue (AurevoProcessor& p, int v) { p.editValue.store (v); }
    static AurevoProcessor::Engine& engine (AurevoProcessor& p, int e) { return p.engines[(size_t) e]; }
};

/** Reaches the network's state for tests; the network befriends it. */
struct AlgoReverbTestAccess
{
    /** Puts a non-finite value into a feedback line, as a numerical fault would. */
    static void poison (aur::AlgoReverb& r)
    {
        for (auto& x : r.lines[3].buffer)
            x = std::numeric_limits<float>::quiet_NaN();
    }

    /** Counts subnormal values anywhere in the network's audio state. */
    static int subnormalCount (const aur::AlgoReverb& r)
    {
        int count = 0;
        auto scan = [&count] (const float* p, std::size_t n)
        {
            for (std::size_t i = 0; i < n; ++i)
                if (std::fpclassify (p[i]) == FP_SUBNORMAL)
                    ++count;
        };
        auto scanLine = [&scan] (const aur::DelayLine& d) { scan (d.buffer.data(), d.buffer.size()); };

        scanLine (r.preDelayL);
        scanLine (r.preDelayR);
        scanLine (r.erLineL);
        scanLine (r.erLineR);
        for (int k = 0; k < aur::AlgoReverb::numLines; ++k)
        {
            scanLine (r.lines[k]);
            scanLine (r.loopAllpass[k].line);
        }
        for (int s = 0; s < aur::AlgoReverb::numDiffusers; ++s)
        {
            scanLine (r.diffuserL[s].line);
            scanLine (r.diffuserR[s].line);
        }
        scan (r.lowState, aur::AlgoReverb::numLines);
        scan (r.dampState, aur::AlgoReverb::numLines);
        scan (&r.tiltStateL, 1);
        scan (&r.tiltStateR, 1);
        return count;
    }
};

#include "sounds/SoundButton.h"

namespace zqpresets
{
/** Reaches the sound button's prompt for tests; the button befriends it. */
struct SoundButtonTestAccess
{
    static void askName (Button& b, const juce::String& initialName) { b.askName (initialName); }
    static juce::AlertWindow* prompt (Button& b) { return b.prompt.get(); }
};
} // namespace zqpresets
