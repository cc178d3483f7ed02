// The audio thread's side of the processor: preparation, and each block's
// parameters handed to the dual engine (source/dsp/DualEngine), which runs
// the routing, the two engine strips and the mix. Nothing here allocates or
// locks once prepareToPlay has returned.

#include "PluginProcessor.h"

#include <cmath>

void AurevoProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that reports no usable rate still gets a working plug-in.
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        sampleRate = 48000.0;

    currentSampleRate = sampleRate;
    // Responses are built for one rate: at another, every IMPULSE engine
    // reloads (from the cache) at the next timer tick.
    irLibrary.setProcessingRate (sampleRate);
    maxBlockSize = juce::jmax (aur::DualEngine::minChunk, samplesPerBlock);

    dual.prepare (sampleRate, maxBlockSize);
}

aur::DualSettings AurevoProcessor::readSettings() const
{
    aur::DualSettings s;
    for (int e = 0; e < numEngines; ++e)
    {
        const auto& p = param.engine[(size_t) e];
        auto& to = s.engine[(size_t) e];
        to.machine = aur::clampMachine (juce::roundToInt (p.type.load()));
        to.decay = p.decay.load();
        to.pre = p.pre.load();
        to.tone = p.tone.load();
        to.mod = p.mod.load();
        to.p1 = p.p1.load();
        to.p2 = p.p2.load();
        to.level = p.level.load();
        to.pan = p.pan.load();
        to.on = p.on.load() > 0.5f;
    }
    s.routing = (int) param.routing.load();
    s.mix = param.mix.load();
    s.sendMode = param.wet100.load() > 0.5f;
    s.infinite = param.infinite.load() > 0.5f;
    return s;
}

void AurevoProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int C = buffer.getNumChannels();
    if (C == 0)
        return;
    const int n = buffer.getNumSamples();

    // Never prepared: nothing is sized yet, and the mix gains would be 0 anyway.
    if (! dual.isPrepared())
    {
        buffer.clear();
        return;
    }

    // A mono output bus still comes with two channels when the input is stereo:
    // the one output must carry both sides, not only the left one.
    const bool monoOut = C < 2 || getTotalNumOutputChannels() < 2;
    const int outputChannels = monoOut ? 1 : 2;
    const bool stereoIn = C >= 2 && getTotalNumInputChannels() >= 2;

    float* left = n > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = n > 0 && C >= 2 ? buffer.getWritePointer (1) : nullptr;
    dual.process (readSettings(), left, right, n, stereoIn, monoOut);

    if (! buffer.hasBeenCleared())
        for (int ch = outputChannels; ch < C; ++ch)
            buffer.clear (ch, 0, n);
}
