#pragma once

#include "Models.h"

#include <string>

namespace irgen
{
/** Writes the channels as 24-bit PCM WAV at sampleRate, scaled so the loudest
    sample of any channel sits at peakDb. More than two channels are written in
    the extensible format with no speaker mask: a true-stereo response is four
    source-to-microphone paths, not a speaker layout. Returns false when
    writing fails. */
bool writeWav (const std::string& path, const Channels& channels, double peakDb);
} // namespace irgen
