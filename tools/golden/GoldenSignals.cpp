/*
 * Makes the test material: the stereo input of a session and the WAV responses the engines load.
 * Both come from seeded noise and plain arithmetic, so the same session gives the same samples
 * again. makeInput lays down the program first, then the silences, then the hostile runs; in that
 * order a hostile run survives inside a silence.
 */
#include "GoldenSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <limits>

namespace golden
{
namespace
{
constexpr double twoPi = 6.283185307179586;

/** Samples no input should hold: the processor must clean them. */
constexpr float hostileSamples[] {
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::max(), 100.0f, -100.0f, 1.0e-40f, 64.0001f, 0.5f,
};
// Two passes through the 12 values above.
constexpr int hostileRun = 24;

struct ResponseSpec
{
    IrFile file;
    const char* name;
    int channels;
    double seconds;
    double rate;
};

// writeResponses counts its seed up per channel in this order (1001 for mono, 1002 and 1003 for
// stereo), so a row inserted here changes the noise of the rows after it.
constexpr ResponseSpec responseSpecs[] {
    { IrFile::mono, "golden-mono", 1, 0.4, 48000.0 },
    { IrFile::stereo, "golden-stereo", 2, 0.5, 48000.0 },
    { IrFile::trueStereo, "golden-true-stereo", 4, 0.3, 48000.0 },
    { IrFile::stereo44k, "golden-stereo-44k", 2, 0.35, 44100.0 },
};

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}
} // namespace

juce::AudioBuffer<float> makeInput (const Session& s)
{
    juce::AudioBuffer<float> in (2, s.frames);
    // Seed 7 gives 29 and 30, seed 8 gives 33 and 34, so the two sides and neighbouring seeds do
    // not share a generator seed.
    Random noiseL (s.input.seed * 4 + 1), noiseR (s.input.seed * 4 + 2);

    // Each second: a noise burst, a click on each side, a sine whose pitch
    // steps from second to second.
    const int period = (int) std::lround (s.rate);
    const int burstEnd = (int) std::lround (0.12 * s.rate);
    const int click = (int) std::lround (0.3 * s.rate);
    const int sineStart = (int) std::lround (0.5 * s.rate), sineEnd = (int) std::lround (0.75 * s.rate);
    float* l = in.getWritePointer (0);
    float* r = in.getWritePointer (1);
    for (int i = 0; i < s.frames; ++i)
    {
        // Drawn on every frame, used or not, so the noise at a frame does not depend on which
        // branches ran before it.
        const float nl = noiseL.bipolar(), nr = noiseR.bipolar();
        const int second = i / period, offset = i % period;
        float xl = 0.0f, xr = 0.0f;
        if (offset < burstEnd)
        {
            xl = 0.5f * nl;
            xr = 0.5f * nr;
        }
        else if (offset == click)
            xl = 0.8f;
        else if (offset == click + 7)
            xr = -0.6f;
        else if (offset >= sineStart && offset < sineEnd)
        {
            // The pitch goes 220, 440, 660, 880 Hz, then back to 220 in the fifth second.
            const double phase = twoPi * 220.0 * (1 + second % 4) * (double) i / s.rate;
            xl = (float) (0.25 * std::sin (phase));
            xr = (float) (0.25 * std::sin (phase + 0.5));
        }
        l[i] = xl;
        r[i] = xr;
    }

    // Both ends are clamped to the session, so a range wholly past the end clears nothing.
    for (const auto& range : s.input.silent)
        for (int ch = 0; ch < 2; ++ch)
            in.clear (ch, juce::jlimit (0, s.frames, range[0]),
                      juce::jlimit (0, s.frames, range[1]) - juce::jlimit (0, s.frames, range[0]));

    constexpr int kinds = (int) std::size (hostileSamples);
    for (int start : s.input.hostileAt)
        for (int k = 0; k < hostileRun && start + k < s.frames; ++k)
        {
            // The right side reads five entries ahead: on the first frame the left gets NaN and
            // the right the largest float.
            l[start + k] = hostileSamples[k % kinds];
            r[start + k] = hostileSamples[(k + 5) % kinds];
        }
    return in;
}

// One failed write returns an empty map, not the files written so far.
std::map<IrFile, juce::File> writeResponses (const juce::File& folder)
{
    std::map<IrFile, juce::File> files;
    std::uint64_t seed = 1000;
    for (const auto& spec : responseSpecs)
    {
        const int length = (int) std::lround (spec.seconds * spec.rate);
        juce::AudioBuffer<float> ir (spec.channels, length);
        const double tau = spec.seconds / 5.0; // about -43 dB at the end
        // The early arrivals replace the noise at samples 3, 14, 25 and 36, at levels 0.9, 0.8,
        // 0.7 and 0.6.
        for (int ch = 0; ch < spec.channels; ++ch)
        {
            Random noise (++seed);
            float* x = ir.getWritePointer (ch);
            for (int i = 0; i < length; ++i)
                x[i] = (float) (0.7 * std::exp (-(double) i / (spec.rate * tau))) * noise.bipolar();
            // A distinct early arrival per channel.
            x[3 + 11 * ch] = 0.9f - 0.1f * (float) ch;
        }
        const auto file = folder.getChildFile (juce::String (spec.name) + ".wav");
        if (! writeWav (file, ir, spec.rate))
            return {};
        files[spec.file] = file;
    }
    return files;
}

} // namespace golden
