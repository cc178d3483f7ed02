#include "IrLoadJob.h"

#include "IrFileLimits.h"
#include "IrLibrary.h"
#include "IrResponse.h"

#include <cmath>

namespace
{
// Decoding in slices lets the destructor's drain interrupt a long file.
constexpr int decodeSliceSamples = 1 << 16;
// Seven decoded files (up to 4 x 12 s each) are kept; an eighth empties the cache.
constexpr size_t irCacheCapacity = 7;

// A rate that is not a positive finite number cannot be resampled, and one below
// 1 kHz would stretch the 64-sample minimum past a minute at the processing rate.
bool usableSampleRate (double rate) { return std::isfinite (rate) && rate >= 1000.0 && rate <= 1.0e6; }

// A float file may hold NaN or infinities; convolving them would mute the wet
// path for good, so they are read as silence.
void silenceNonFinite (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            x[i] = 0.0f;
}
} // namespace

IrLoadJob::IrLoadJob (std::shared_ptr<aur::IrLoadGate> g, juce::AudioFormatManager& formatManager,
                      int engineIndex, juce::String filePath, aur::IrShape requested)
    : juce::ThreadPoolJob ("IrLoadJob"),
      gate (std::move (g)),
      formats (formatManager),
      engine (engineIndex),
      path (std::move (filePath)),
      shape (requested)
{
}

juce::ThreadPoolJob::JobStatus IrLoadJob::runJob()
{
    aur::ResponseBuffer shaped;
    double rate = 0.0;
    int fileChannels = 0;
    if (! shapeFromCache (shaped, rate, fileChannels))
    {
        Decoded decoded;
        if (! decode (decoded))
        {
            if (! shouldExit())
                fail();
            finish();
            return jobHasFinished;
        }
        rate = decoded.sampleRate;
        fileChannels = decoded.samples.getNumChannels();
        shaped = aur::shapeImpulseResponse (decoded.samples, shape, rate);
        storeInCache (std::move (decoded));
    }

    if (! shouldExit())
        handOver (std::move (shaped), rate, fileChannels);
    finish();
    return jobHasFinished;
}

bool IrLoadJob::shapeFromCache (aur::ResponseBuffer& shaped, double& sampleRate, int& fileChannels)
{
    // Shaped straight from the cached samples: copying a 12 s four-channel
    // file out first costs more than the shaping (fresh memory is slow to
    // come by), and only loads, one at a time, use the cache.
    if (auto p = gate->enter())
    {
        const juce::ScopedLock sl (p->irCacheLock);
        // A file that held no samples is read again: it may have been written since.
        const auto it = p->irCache.find (path);
        if (it == p->irCache.end() || it->second.first.getNumSamples() == 0)
            return false;
        sampleRate = it->second.second;
        fileChannels = it->second.first.getNumChannels();
        shaped = aur::shapeImpulseResponse (it->second.first, shape, sampleRate);
        return true;
    }
    return false;
}

bool IrLoadJob::decode (Decoded& into)
{
    // Outside the gate: opening a file may block, and the destructor must not wait on it.
    // The checks that the file can hold what its header claims come before any
    // allocation; a length past the file's bytes is cut to what they hold.
    auto opened = aur::openMeteredReader (formats, juce::File (path), [this] { return shouldExit(); });
    auto& reader = opened.reader;
    if (reader == nullptr || ! usableSampleRate (reader->sampleRate))
        return false;

    const auto limit = (juce::int64) (reader->sampleRate * aur::irMaxSeconds);
    const int length = (int) juce::jlimit ((juce::int64) 0, limit, aur::framesTheFileCanHold (*reader, opened.soundBytes));
    const int channels = (int) juce::jmin (reader->numChannels, (unsigned int) aur::irMaxChannels);

    into.sampleRate = reader->sampleRate;
    into.samples = aur::ResponseBuffer (channels, length);

    float* slice[aur::irMaxChannels] = {};
    for (int start = 0; start < length; start += decodeSliceSamples)
    {
        // A decoder that has read far more than the file, or taken far longer
        // than its bytes should take, is given up: the file is not what it says.
        if (shouldExit() || opened.overspent())
            return false;

        const int count = juce::jmin (decodeSliceSamples, length - start);
        for (int ch = 0; ch < channels; ++ch)
            slice[ch] = into.samples.getWritePointer (ch, start);

        // A failed read may leave raw integers behind: that stretch becomes silence.
        const bool ok = reader->read (slice, channels, start, count);
        for (int ch = 0; ch < channels; ++ch)
        {
            if (ok)
                silenceNonFinite (slice[ch], count);
            else
                juce::FloatVectorOperations::clear (slice[ch], count);
        }
    }
    return ! opened.overspent();
}

void IrLoadJob::storeInCache (Decoded&& decoded)
{
    if (auto p = gate->enter())
    {
        const juce::ScopedLock sl (p->irCacheLock);
        if (p->irCache.size() >= irCacheCapacity)
            p->irCache.clear();
        p->irCache[path] = { std::move (decoded.samples), decoded.sampleRate };
    }
}

void IrLoadJob::handOver (aur::ResponseBuffer&& shaped, double fileRate, int fileChannels)
{
    const bool trueStereo = fileChannels >= 4;
    double processingRate = 0.0;
    if (auto p = gate->enter())
        processingRate = p->irProcessingRate.load();
    if (processingRate <= 0.0)
        return;

    // The partition spectra are built here, whole, so the audio thread only
    // switches over. A third channel has no place in a stereo pair. A
    // true-stereo response is one convolver: both inputs' spectra serve all
    // four responses.
    aur::IrHandover::Response response;
    if (trueStereo)
    {
        response.first = aur::buildTrueStereoConvolver (shaped, fileRate, processingRate);
    }
    else
    {
        response.first = aur::buildConvolver (shaped, 0, fileChannels >= 2 ? 2 : 1, fileRate, processingRate, 0);
    }

    const auto status = aur::irStatusText (juce::File (path).getFileNameWithoutExtension(),
                                           shaped.getNumSamples(), fileRate, fileChannels);
    shaped = {};
    if (shouldExit())
        return;

    if (auto p = gate->enter())
    {
        p->delivery.receive (engine, std::move (response), trueStereo);

        const juce::ScopedLock sl (p->irLock);
        p->irStatus[engine] = status;
    }
}

void IrLoadJob::fail()
{
    const auto status = "file non leggibile: " + juce::File (path).getFileName();
    if (auto p = gate->enter())
    {
        p->delivery.refuse (engine);

        const juce::ScopedLock sl (p->irLock);
        p->irStatus[engine] = status;
    }
}

void IrLoadJob::finish()
{
    if (auto p = gate->enter())
        p->irLoading.store (false);
}
