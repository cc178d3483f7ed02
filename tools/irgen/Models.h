#pragma once

// Each kind of response from its physical model. Channels come back as plain
// sample arrays at sampleRate, not yet scaled to the file's peak.

#include "Library.h"

#include <vector>

namespace irgen
{
using Channels = std::vector<std::vector<double>>;

/** Eyring's reverberation time at frequency f, with air absorption, from the
    octave data interpolated smoothly across frequency. */
double eyringTime (const Room& room, double f);

/** The same at the octave centres. */
Bands eyringTimes (const Room& room);

/** Two channels (source to each microphone), or with trueStereo four: the left
    source to the left and the right microphone, then the right source to both. */
Channels renderRoom (const Room& room, bool trueStereo);

Channels renderPlate (const Plate& plate);

Channels renderSpring (const SpringTank& tank);

/** What every channel gets last: the transducer's low cut (second order, causal,
    so no arrival moves), a 50 ms fade to zero at the end so a response cut short
    never clicks, and what offset remains taken out by a window as long as the
    file (a change far below hearing). */
void finishChannel (std::vector<double>& channel, double lowCutHz);
} // namespace irgen
