#pragma once

#include "PluginProcessor.h"
#include "DspTestAccess.h"
#include "IrLibraryAccess.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

/** Reaches the processor's private state for tests; the processor befriends it. */
struct AurevoProcessorTestAccess
{
    static double sampleRate (const AurevoProcessor& p) { return p.currentSampleRate; }
    static int maxBlockSize (const AurevoProcessor& p) { return p.maxBlockSize; }
    static int editValue (const AurevoProcessor& p) { return p.editValue.load(); }
    static void setEditValue (AurevoProcessor& p, int v) { p.editValue.store (v); }

    /** An engine's state under the names tests know it by, wherever it lives. */
    struct Engine
    {
        aur::AlgoReverb& reverb;
        aur::CrossfadingConvolver& convA;
        aur::CrossfadingConvolver& convB;
        aur::IrHandover& irHandover;
        std::atomic<bool>& trueStereo;
        std::atomic<bool>& irReady;
        aur::IdleWatch& idle;
    };

    /** The view of one engine of p. Views are kept per processor address and
        engine: they only refer to members of the processor, so a view stays
        right for any processor later built at the same address. */
    static Engine& engine (AurevoProcessor& p, int e)
    {
        static std::mutex lock;
        static std::map<std::pair<const AurevoProcessor*, int>, Engine> views;
        const std::lock_guard<std::mutex> held (lock);
        const auto key = std::make_pair (&p, e);
        auto it = views.find (key);
        if (it == views.end())
        {
            auto& strip = p.dual.strip (e);
            auto& impulse = strip.machines().impulse();
            it = views.emplace (key, Engine { strip.machines().network().reverb,
                                              ImpulseReverbTestAccess::convA (impulse),
                                              ImpulseReverbTestAccess::convB (impulse),
                                              ImpulseReverbTestAccess::handover (impulse),
                                              ImpulseReverbTestAccess::trueStereo (impulse),
                                              ImpulseReverbTestAccess::ready (impulse),
                                              strip.idle })
                     .first;
        }
        return it->second;
    }

    /** Off: both engines run their machines always, the reference for sleeping. */
    static void allowSleep (AurevoProcessor& p, bool allowed)
    {
        for (int e = 0; e < AurevoProcessor::numEngines; ++e)
            p.dual.strip (e).idle.enabled = allowed;
    }
    static bool asleep (const AurevoProcessor& p, int e) { return p.dual.strip (e).idle.isAsleep(); }

    // Impulse-response loading, driven without the 100 ms timer.
    static void tick (AurevoProcessor& p) { p.timerCallback(); }
    static aur::IrLibrary& irLibrary (AurevoProcessor& p) { return p.irLibrary; }
    static const aur::IrLibrary& irLibrary (const AurevoProcessor& p) { return p.irLibrary; }
    static bool loading (const AurevoProcessor& p) { return IrLibraryTestAccess::loading (p.irLibrary); }
    static juce::ThreadPool& loaderPool (AurevoProcessor& p) { return IrLibraryTestAccess::loaderPool (p.irLibrary); }
    static bool waitForLoad (const AurevoProcessor& p, int timeoutMs = 120000)
    {
        return IrLibraryTestAccess::waitForLoad (p.irLibrary, timeoutMs);
    }
    static size_t cacheSize (AurevoProcessor& p) { return IrLibraryTestAccess::cacheSize (p.irLibrary); }
    static void clearCache (AurevoProcessor& p) { IrLibraryTestAccess::clearCache (p.irLibrary); }
    static std::pair<int, int> cachedShape (AurevoProcessor& p, const juce::File& f)
    {
        return IrLibraryTestAccess::cachedShape (p.irLibrary, f);
    }
    static juce::AudioBuffer<float> cachedSamples (AurevoProcessor& p, const juce::File& f)
    {
        return IrLibraryTestAccess::cachedSamples (p.irLibrary, f);
    }
    /** The engine's last queued request, as the timer keeps it. */
    static aur::IrRequest& irRequest (AurevoProcessor& p, int e) { return IrLibraryTestAccess::irRequest (p.irLibrary, e); }
    /** The engine's status text, written without the lock: only while no load runs. */
    static juce::String& irStatus (AurevoProcessor& p, int e) { return IrLibraryTestAccess::irStatus (p.irLibrary, e); }

    /** Puts a waiting response in place at once, so the next block already
        convolves with it alone (no crossfade), with no input history. */
    static void settleImpulse (AurevoProcessor& p, int e)
    {
        auto& impulse = p.dual.strip (e).machines().impulse();
        impulse.settle();
        ImpulseReverbTestAccess::convA (impulse).reset();
        ImpulseReverbTestAccess::convB (impulse).reset();
    }

    /** The IMPULSE chain on one block of at most the prepared size. */
    static void processImpulse (AurevoProcessor& p, int e, const float* inL, const float* inR,
                                float* outL, float* outR, int n, float tone = 0.5f, float pre = 0.0f)
    {
        auto& strip = p.dual.strip (e);
        float* l = EngineStripTestAccess::scratchLeft (strip);
        float* r = EngineStripTestAccess::scratchRight (strip);
        std::copy (inL, inL + n, l);
        std::copy (inR, inR + n, r);
        aur::MachineSettings knobs;
        knobs.machine = aur::impulseMachine;
        knobs.tone = tone;
        knobs.pre = pre;
        auto& impulse = strip.machines().impulse();
        impulse.setSettings (knobs);
        impulse.processChain (l, r, outL, outR, n);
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
