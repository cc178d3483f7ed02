#pragma once

#include "Models.h"

#include <string>

namespace irgen
{
/** Writes the channels as 24-bit FLAC at sampleRate, scaled so the loudest
    sample of any channel sits at peakDb. Returns false when writing fails. */
bool writeFlac (const std::string& path, const Channels& channels, double peakDb);
} // namespace irgen
