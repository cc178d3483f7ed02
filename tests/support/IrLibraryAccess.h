#pragma once

#include "ir/IrLibrary.h"

#include <chrono>
#include <thread>

/** Reaches the impulse-response library's state for tests; the library befriends it. */
struct IrLibraryTestAccess
{
    static bool loading (const aur::IrLibrary& l) { return l.irLoading.load(); }
    static juce::ThreadPool& loaderPool (aur::IrLibrary& l) { return l.loaderPool; }
    static std::shared_ptr<aur::IrLoadGate> gate (aur::IrLibrary& l) { return l.irGate; }

    /** Waits for the queued load to finish; false only when it never does (the
        limit guards against a hang, it is no expectation of speed: a sanitizer
        build on two busy cores takes seconds over a 12 s response). */
    static bool waitForLoad (const aur::IrLibrary& l, int timeoutMs = 120000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (l.irLoading.load())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    static size_t cacheSize (aur::IrLibrary& l)
    {
        const juce::ScopedLock sl (l.irCacheLock);
        return l.irCache.size();
    }

    static void clearCache (aur::IrLibrary& l)
    {
        const juce::ScopedLock sl (l.irCacheLock);
        l.irCache.clear();
    }

    /** Channels and samples of a decoded file in the cache; {0, 0} when absent. */
    static std::pair<int, int> cachedShape (aur::IrLibrary& l, const juce::File& f)
    {
        const juce::ScopedLock sl (l.irCacheLock);
        const auto it = l.irCache.find (f.getFullPathName());
        if (it == l.irCache.end())
            return { 0, 0 };
        return { it->second.first.getNumChannels(), it->second.first.getNumSamples() };
    }

    /** A copy of a decoded file's samples in the cache; empty when absent. */
    static juce::AudioBuffer<float> cachedSamples (aur::IrLibrary& l, const juce::File& f)
    {
        const juce::ScopedLock sl (l.irCacheLock);
        const auto it = l.irCache.find (f.getFullPathName());
        return it == l.irCache.end() ? juce::AudioBuffer<float>() : it->second.first;
    }

    static aur::IrRequest& irRequest (aur::IrLibrary& l, int e) { return l.irRequest[(size_t) e]; }
    static juce::String& irStatus (aur::IrLibrary& l, int e) { return l.irStatus[e]; }
};
