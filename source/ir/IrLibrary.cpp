#include "IrLibrary.h"

#include "IrLoadJob.h"

namespace aur
{

IrLibrary::IrLibrary (IrDelivery& d) : delivery (d)
{
    formatManager.registerBasicFormats();
}

IrLibrary::~IrLibrary()
{
    close();
}

void IrLibrary::close()
{
    if (closed)
        return;
    closed = true;
    // A running load is asked to stop: it checks between slices of the file.
    loaderPool.removeAllJobs (true, loaderDrainTimeoutMs);
    // A load that outlasted the wait (a file that blocks) finds the gate shut and
    // touches nothing more; the pool's own destructor then waits for its thread
    // before the format manager, declared before it, goes.
    irGate->close();
}

juce::String IrLibrary::getPath (int engine) const
{
    if (! juce::isPositiveAndBelow (engine, numEngines))
        return {};
    const juce::ScopedLock sl (irLock);
    return irPath[engine];
}

void IrLibrary::setPath (int engine, const juce::String& fullPath)
{
    if (! juce::isPositiveAndBelow (engine, numEngines))
        return;
    const juce::ScopedLock sl (irLock);
    irPath[engine] = fullPath;
}

juce::String IrLibrary::getStatus (int engine) const
{
    if (! juce::isPositiveAndBelow (engine, numEngines))
        return {};
    const juce::ScopedLock sl (irLock);
    return irStatus[engine];
}

void IrLibrary::setProcessingRate (double rate)
{
    // Responses are built for one rate: at another, every IMPULSE engine
    // reloads (from the cache) at the next tick.
    if (irProcessingRate.exchange (rate) != rate)
        irRequestsReset.store (true);
}

void IrLibrary::forgetRequests()
{
    irRequestsReset.store (true);
}

void IrLibrary::tick (const std::array<Wanted, numEngines>& wanted)
{
    // Whoever forgets the requests may run apart from this thread: it only
    // raises the flag, and the requests themselves stay this thread's.
    if (irRequestsReset.exchange (false))
        irRequest.fill (IrRequest {});

    for (int e = 0; e < numEngines; ++e)
    {
        if (! wanted[(size_t) e].impulse)
            continue;

        const auto path = getPath (e);
        if (path.isEmpty())
        {
            const juce::ScopedLock sl (irLock);
            irStatus[e] = "nessuna IR: scegline una";
            continue;
        }

        const auto& shape = wanted[(size_t) e].shape;
        auto& last = irRequest[(size_t) e];
        if (path == last.path && shape == last.shape)
            continue;

        if (irLoading.load())
            continue;

        last = { path, shape };
        irLoading.store (true);
        loaderPool.addJob (new IrLoadJob (irGate, formatManager, e, path, shape), true);
    }
}

} // namespace aur
