#include "PluginProcessor.h"

// The processor's side of the impulse-response library: the editor's calls and
// the timer, which tells the library what each engine's parameters ask for.

static_assert (aur::IrLibrary::numEngines == AurevoProcessor::numEngines);

juce::File AurevoProcessor::factoryIrFolder()
{
    return aur::factoryIrFolder();
}

// An engine index other than 0 or 1 reads as "nothing chosen" and writes nothing.

juce::File AurevoProcessor::getIrFile (int engine) const
{
    const auto path = irLibrary.getPath (engine);
    return path.isEmpty() ? juce::File() : juce::File (path);
}

void AurevoProcessor::setIrFile (int engine, const juce::File& file)
{
    irLibrary.setPath (engine, file.getFullPathName());
}

juce::String AurevoProcessor::getIrStatus (int engine) const
{
    return irLibrary.getStatus (engine);
}

// Every 100 ms on the message thread: the library queues a load for an IMPULSE
// engine whose wanted response differs from the last one queued.
void AurevoProcessor::timerCallback()
{
    reportTailChange();

    // Convolvers the audio thread has finished with are freed here.
    for (int e = 0; e < numEngines; ++e)
        dual.impulse (e).collect();

    std::array<aur::IrLibrary::Wanted, numEngines> wanted;
    for (int e = 0; e < numEngines; ++e)
    {
        const auto& ep = param.engine[(size_t) e];
        wanted[(size_t) e] = { juce::roundToInt (ep.type.load()) == impulseMachine,
                               aur::IrShape::fromKnobs (ep.decay.load(), ep.p1.load(), ep.p2.load()) };
    }
    irLibrary.tick (wanted);
}
