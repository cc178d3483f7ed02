#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <limits>
#include <thread>

/** Reaches the processor's private state for tests; the processor befriends it. */
struct AurevoProcessorTestAccess
{
    static double sampleRate (const AurevoProcessor& p) { return p.currentSampleRate; }
    static int maxBlockSize (const AurevoProcessor& p) { return p.maxBlockSize; }
    static int editValue (const AurevoProcessor& p) { return p.editValue.load(); }
    static void setEditValue (AurevoProcessor& p, int v) { p.editValue.store (v); }
    static AurevoProcessor::Engine& engine (AurevoProcessor& p, int e) { return p.engines[(size_t) e]; }

    /** Off: both engines run their machines always, the reference for sleeping. */
    static void allowSleep (AurevoProcessor& p, bool allowed)
    {
        for (auto& e : p.engines)
            e.idle.enabled = allowed;
    }
    static bool asleep (const AurevoProcessor& p, int e) { return p.engines[(size_t) e].idle.isAsleep(); }

    // Impulse-response loading, driven without the 100 ms timer.
    static void tick (AurevoProcessor& p) { p.timerCallback(); }
    static bool loading (const AurevoProcessor& p) { return p.irLoading.load(); }
    static juce::ThreadPool& loaderPool (AurevoProcessor& p) { return p.loaderPool; }

    /** Waits for the queued load to finish; false only when it never does (the
        limit guards against a hang, it is no expectation of speed: a sanitizer
        build on two busy cores takes seconds over a 12 s response). */
    static bool waitForLoad (const AurevoProcessor& p, int timeoutMs = 120000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (p.irLoading.load())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    static size_t cacheSize (AurevoProcessor& p)
    {
        const juce::ScopedLock sl (p.irCacheLock);
        return p.irCache.size();
    }

    static void clearCache (AurevoProcessor& p)
    {
        const juce::ScopedLock sl (p.irCacheLock);
        p.irCache.clear();
    }

    /** Channels and samples of a decoded file in the cache; {0, 0} when absent. */
    static std::pair<int, int> cachedShape (AurevoProcessor& p, const juce::File& f)
    {
        const juce::ScopedLock sl (p.irCacheLock);
        const auto it = p.irCache.find (f.getFullPathName());
        if (it == p.irCache.end())
            return { 0, 0 };
        return { it->second.first.getNumChannels(), it->second.first.getNumSamples() };
    }

    /** A copy of a decoded file's samples in the cache; empty when absent. */
    static juce::AudioBuffer<float> cachedSamples (AurevoProcessor& p, const juce::File& f)
    {
        const juce::ScopedLock sl (p.irCacheLock);
        const auto it = p.irCache.find (f.getFullPathName());
        return it == p.irCache.end() ? juce::AudioBuffer<float>() : it->second.first;
    }

    /** Puts a waiting response in place at once, so the next block already
        convolves with it alone (no crossfade), with no input history. */
    static void settleImpulse (AurevoProcessor& p, int e)
    {
        auto& en = p.engines[(size_t) e];
        en.irHandover.settle (en.convA, en.convB);
        en.convA.reset();
        en.convB.reset();
    }

    /** The IMPULSE chain on one block of at most the prepared size. */
    static void processImpulse (AurevoProcessor& p, int e, const float* inL, const float* inR,
                                float* outL, float* outR, int n, float tone = 0.5f, float pre = 0.0f)
    {
        auto& en = p.engines[(size_t) e];
        en.scratch.copyFrom (0, 0, inL, n);
        en.scratch.copyFrom (1, 0, inR, n);
        p.processImpulseChain (e, outL, outR, n, tone, pre);
    }
};

/** Reaches the network's state for tests; the network befriends it. */
struct AlgoReverbTestAccess
{
    /** Puts a non-finite value into a feedback line, as a numerical fault would. */
    static void poison (aur::AlgoReverb& r)
    {
        for (int32_t i = 0; i < r.lines.frames(); ++i)
            r.lines.line (3)[i] = std::numeric_limits<float>::quiet_NaN();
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
        auto scanBank = [&scan] (const auto& bank, int lines)
        {
            for (int k = 0; k < lines; ++k)
                scan (bank.line (k), (std::size_t) bank.frames());
        };

        scanLine (r.preDelay.leftLine());
        scanLine (r.preDelay.rightLine());
        scanLine (r.erLineL);
        scanLine (r.erLineR);
        scanBank (r.lines, aur::AlgoReverb::numLines);
        scanBank (r.allpassLines, aur::AlgoReverb::numLines);
        scanBank (r.diffuserLines, 2 * aur::AlgoReverb::numDiffusers);
        scan (r.lowState, aur::AlgoReverb::numLines);
        scan (r.dampState, aur::AlgoReverb::numLines);
        scan (&r.tiltStateL, 1);
        scan (&r.tiltStateR, 1);
        for (const auto* blocker : { &r.dcBlockL, &r.dcBlockR })
            for (const auto& section : blocker->sections)
                for (double state : { section.s1, section.s2 })
                    count += std::fpclassify (state) == FP_SUBNORMAL ? 1 : 0;
        return count;
    }

    /** Runs the loop built for plain x86-64 even where the wide one could run. */
    static void usePlainLoop (aur::AlgoReverb& r) { r.wideLanes = false; }

    /** Sections left at their defaults turn the output's DC blocker into a plain wire, to compare against. */
    static void bypassDcBlocker (aur::AlgoReverb& r) { r.dcBlockL = r.dcBlockR = aur::DcBlocker {}; }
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
