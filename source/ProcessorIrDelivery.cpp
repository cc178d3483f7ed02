#include "PluginProcessor.h"

// Loader thread, inside the library's gate. The order is the audio thread's
// contract: the response is posted before the flags say it is there.

void AurevoProcessor::EngineDelivery::receive (int engine, aur::IrHandover::Response&& response, bool trueStereo)
{
    auto& e = engines[(size_t) engine];
    e.irHandover.post (std::move (response));
    e.trueStereo.store (trueStereo);
    e.irReady.store (true);
}

void AurevoProcessor::EngineDelivery::refuse (int engine)
{
    engines[(size_t) engine].irReady.store (false);
}
