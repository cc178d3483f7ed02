#pragma once

#include "IrLoadGate.h"
#include "IrShaping.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** One impulse-response load for one engine, run by the library's loaderPool:
    cache or file, shaping, delivery and status text.

    Every touch of the library and of its delivery goes through the shared gate,
    except the format manager: the library declares it before the pool, so it
    outlives the pool's thread. */
class IrLoadJob : public juce::ThreadPoolJob
{
public:
    IrLoadJob (std::shared_ptr<aur::IrLoadGate> gate, juce::AudioFormatManager& formats,
               int engine, juce::String path, aur::IrShape shape);

    JobStatus runJob() override;

private:
    struct Decoded
    {
        aur::ResponseBuffer samples;
        double sampleRate = 0.0;
    };

    /** The cached file shaped; false when it is not cached. */
    bool shapeFromCache (aur::ResponseBuffer& shaped, double& sampleRate, int& fileChannels);
    /** Reads the file; false when it cannot be read or the pool asked us to stop. */
    bool decode (Decoded& into);
    void storeInCache (Decoded&& decoded);
    void handOver (aur::ResponseBuffer&& shaped, double sampleRate, int fileChannels);
    void fail();
    void finish();

    std::shared_ptr<aur::IrLoadGate> gate;
    juce::AudioFormatManager& formats;
    const int engine;
    const juce::String path;
    const aur::IrShape shape;
};
