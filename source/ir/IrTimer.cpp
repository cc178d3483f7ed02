#include "PluginProcessor.h"
#include "IrLoadJob.h"

// Every 100 ms on the message thread: queue a load for an IMPULSE engine whose
// wanted response differs from the last one queued. At most one load is queued or
// running at a time, so engine 2 waits for engine 1's load to finish.
void AurevoProcessor::timerCallback()
{
    reportTailChange();

    // A state restore may run on the host's thread, apart from this one: it only
    // raises the flag, and the requests themselves stay this thread's.
    if (irRequestsReset.exchange (false))
        for (auto& engine : engines)
            engine.irRequest = IrRequest {};

    // Convolvers the audio thread has finished with are freed here.
    for (auto& engine : engines)
        engine.irHandover.collect();

    for (int e = 0; e < numEngines; ++e)
    {
        juce::String path;
        {
            const juce::ScopedLock sl (irLock);
            path = irPath[e];
        }

        const auto& ep = param.engine[(size_t) e];
        const auto shape = aur::IrShape::fromKnobs (ep.decay.load(), ep.p1.load(), ep.p2.load());
        if (juce::roundToInt (ep.type.load()) != impulseMachine)
            continue;

        auto& engine = engines[(size_t) e];
        if (path.isEmpty())
        {
            const juce::ScopedLock sl (irLock);
            engine.irStatus = "nessuna IR: scegline una";
            continue;
        }

        const auto& last = engine.irRequest;
        if (path == last.path && shape == last.shape)
            continue;

        if (irLoading.load())
            continue;

        engine.irRequest = { path, shape };
        irLoading.store (true);
        loaderPool.addJob (new IrLoadJob (irGate, *this, e, path, shape), true);
    }
}
