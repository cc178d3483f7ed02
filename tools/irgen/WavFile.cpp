/*
 * Builds a whole WAV file in memory and writes it to disk in one go. writeWav finds the peak over
 * the channels, derives one gain from it, appends header and samples through Bytes, and opens the
 * file only once the buffer is complete.
 */
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace irgen
{
namespace
{
struct Bytes
{
    std::vector<unsigned char> data;

    // Low byte first, as WAV requires, whatever the byte order of the machine.
    void u16 (uint32_t v) { for (int i = 0; i < 2; ++i) data.push_back ((unsigned char) (v >> (8 * i))); }
    void u32 (uint32_t v) { for (int i = 0; i < 4; ++i) data.push_back ((unsigned char) (v >> (8 * i))); }
    void tag (const char* t) { data.insert (data.end(), t, t + 4); }
};

// KSDATAFORMAT_SUBTYPE_PCM after its leading format code.
constexpr unsigned char pcmGuidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                            0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
} // namespace

bool writeWav (const std::string& path, const Channels& channels, double peakDb)
{
    const auto numChannels = (uint32_t) channels.size();
    const std::size_t length = channels.front().size();
    double peak = 0.0;
    for (const auto& c : channels)
        for (double v : c)
            peak = std::max (peak, std::abs (v));
    if (peak <= 0.0 || numChannels == 0)
        return false;

    constexpr double fullScale = 8388607.0;
    constexpr uint32_t bytesPerSample = 3;
    // One gain for all channels keeps their balance. With peakDb = 0 the loudest sample becomes
    // 8388607 in magnitude, so peakDb has to stay at or below 0 for the values to fit 24 bits.
    const double gain = std::pow (10.0, peakDb / 20.0) / peak * fullScale;
    const bool extensible = numChannels > 2;
    const auto dataBytes = (uint32_t) (length * numChannels * bytesPerSample);

    Bytes out;
    out.data.reserve (80 + dataBytes);
    const uint32_t fmtBytes = extensible ? 40 : 16;
    out.tag ("RIFF");
    // Counts what follows this field: the WAVE tag, then both chunks with their 8-byte headers,
    // which makes 36 + dataBytes for stereo.
    out.u32 (4 + (8 + fmtBytes) + (8 + dataBytes));
    out.tag ("WAVE");
    out.tag ("fmt ");
    out.u32 (fmtBytes);
    out.u16 (extensible ? 0xFFFE : 1);
    out.u16 (numChannels);
    out.u32 ((uint32_t) sampleRate);
    out.u32 ((uint32_t) sampleRate * numChannels * bytesPerSample);
    out.u16 (numChannels * bytesPerSample);
    out.u16 (8 * bytesPerSample);
    if (extensible)
    {
        out.u16 (22);                  // size of the extension
        out.u16 (8 * bytesPerSample);  // valid bits
        out.u32 (0);                   // no speaker positions
        out.u16 (1);                   // PCM
        out.data.insert (out.data.end(), pcmGuidTail, pcmGuidTail + sizeof (pcmGuidTail));
    }
    out.tag ("data");
    out.u32 (dataBytes);
    // Interleaved by frame; every channel has to be as long as the first, whose length is used
    // here.
    for (std::size_t i = 0; i < length; ++i)
        for (uint32_t c = 0; c < numChannels; ++c)
        {
            const auto v = (int32_t) std::lround (channels[c][i] * gain);
            for (int b = 0; b < 3; ++b)
                out.data.push_back ((unsigned char) ((uint32_t) v >> (8 * b)));
        }

    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite (out.data.data(), 1, out.data.size(), f) == out.data.size();
    // fclose stands first so that it runs even after a short write; its result counts because
    // buffered bytes may only be written out there.
    return (std::fclose (f) == 0) && written;
}
} // namespace irgen
