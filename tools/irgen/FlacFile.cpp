/*
 * Finds one peak over all the channels, scales them by a common gain to 24-bit integers,
 * interleaves them and hands the whole block to libFLAC in one call. The shared gain keeps the
 * level differences between channels.
 */
#include "FlacFile.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace irgen
{
bool writeFlac (const std::string& path, const Channels& channels, double peakDb)
{
    const auto numChannels = (unsigned) channels.size();
    // Needs at least one channel, and the others at least as long as the first.
    const std::size_t length = channels.front().size();
    double peak = 0.0;
    for (const auto& c : channels)
        for (double v : c)
            peak = std::max (peak, std::abs (v));
    // Silence has no peak to scale to, and the gain below divides by it.
    if (peak <= 0.0)
        return false;

    constexpr double fullScale = 8388607.0;
    // With peakDb = -1 the loudest sample becomes about 0.891 * 8388607, or 7.48 million.
    const double gain = std::pow (10.0, peakDb / 20.0) / peak * fullScale;
    std::vector<FLAC__int32> interleaved (length * numChannels);
    for (std::size_t i = 0; i < length; ++i)
        for (unsigned c = 0; c < numChannels; ++c)
            interleaved[i * numChannels + c] = (FLAC__int32) std::lround (channels[c][i] * gain);

    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return false;
    bool ok = FLAC__stream_encoder_set_channels (encoder, numChannels)
              && FLAC__stream_encoder_set_bits_per_sample (encoder, 24)
              && FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) sampleRate)
              && FLAC__stream_encoder_set_compression_level (encoder, 5)
              && FLAC__stream_encoder_set_total_samples_estimate (encoder, length)
              && FLAC__stream_encoder_init_file (encoder, path.c_str(), nullptr, nullptr)
                     == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) length);
    // Finish stands left of && so that it runs even after a failure; it flushes the last frames
    // and closes the file.
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok;
}
} // namespace irgen
