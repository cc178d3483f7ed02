#pragma once

#include "IrTestFiles.h"
#include "PluginProcessor.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace testing_support
{
constexpr float impulseType = (float) AurevoProcessor::impulseMachine;

/** One processor, a temporary folder of files the test writes, and the timer
    driven by hand. */
class IrLoad : public ::testing::Test
{
protected:
    using Access = AurevoProcessorTestAccess;

    TempFolder folder;
    AurevoProcessor p;

    juce::File write (const juce::String& name, const juce::AudioBuffer<float>& samples,
                      double rate = 48000.0, AudioFileKind kind = AudioFileKind::wav)
    {
        auto f = folder.file (name);
        EXPECT_TRUE (writeAudioFile (f, samples, rate, kind)) << name;
        return f;
    }

    void shapeKnobs (int e, float decay, float p1, float p2)
    {
        setParam (p, AurevoProcessor::pid (e, "decay"), decay);
        setParam (p, AurevoProcessor::pid (e, "p1"), p1);
        setParam (p, AurevoProcessor::pid (e, "p2"), p2);
    }

    /** Chooses the file for an IMPULSE engine, lets one tick queue the load and
        waits for it. No reverse, no attack, whole file unless told otherwise. */
    juce::String load (int e, const juce::File& f, float decay = 1.0f, float p1 = 0.0f, float p2 = 0.0f)
    {
        setParam (p, AurevoProcessor::pid (e, "type"), impulseType);
        shapeKnobs (e, decay, p1, p2);
        p.setIrFile (e, f);
        Access::tick (p);
        EXPECT_TRUE (Access::waitForLoad (p));
        return p.getIrStatus (e);
    }

    bool ready (int e) { return Access::engine (p, e).irReady.load(); }
    bool trueStereo (int e) { return Access::engine (p, e).trueStereo.load(); }

    /** Whether one tick queues a load. A job that holds the loader's one thread
        keeps a queued load waiting, so irLoading cannot be cleared before it is
        read, however fast the file loads. */
    bool tickQueuesALoad()
    {
        struct Hold
        {
            juce::WaitableEvent release, finished { true };
        };
        auto hold = std::make_shared<Hold>();
        Access::loaderPool (p).addJob ([hold]
        {
            hold->release.wait (10000);
            hold->finished.signal();
        });
        Access::tick (p);
        const bool queued = Access::loading (p);
        hold->release.signal();
        EXPECT_TRUE (hold->finished.wait (10000));
        EXPECT_TRUE (Access::waitForLoad (p));
        return queued;
    }
};

} // namespace testing_support
