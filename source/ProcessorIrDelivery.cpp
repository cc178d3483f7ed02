#include "PluginProcessor.h"

// Loader thread, inside the library's gate. The engine's IMPULSE machine keeps
// the audio thread's contract: the response is posted before the flags say it
// is there.

void AurevoProcessor::EngineDelivery::receive (int engine, aur::IrHandover::Response&& response, bool trueStereo)
{
    dual.impulse (engine).receive (std::move (response), trueStereo);
}

void AurevoProcessor::EngineDelivery::refuse (int engine)
{
    dual.impulse (engine).refuse();
}
