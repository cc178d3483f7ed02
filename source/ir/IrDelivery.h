#pragma once

#include "dsp/IrHandover.h"

namespace aur
{

/** Where the impulse-response library puts what a load made of an engine's file.

    Called on the loader thread, once per finished load, while the library's
    gate is held open: the object must stay usable until the library is closed.
    Neither call may wait for the audio thread. */
struct IrDelivery
{
    virtual ~IrDelivery() = default;

    /** The engine's new response: handed to the engine, whose flags then say
        it is true stereo (or not) and that a response is there to convolve. */
    virtual void receive (int engine, IrHandover::Response&& response, bool trueStereo) = 0;

    /** The engine's file could not be read: it has no response to convolve. */
    virtual void refuse (int engine) = 0;
};

} // namespace aur
