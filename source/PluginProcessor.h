#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/DualEngine.h"
#include "dsp/ImpulseReverb.h"
#include "dsp/IrHandover.h"
#include "dsp/Machines.h"
#include "ir/IrLibrary.h"
#include "ir/IrShaping.h"
#include "ir/ResponseBuffer.h"

#include <array>
#include <cmath>
#include <atomic>
#include <map>
#include <memory>

/** The dual-engine reverb the host talks to.

    Threads: the host's audio thread runs prepareToPlay / processBlock; the
    message thread runs construction, destruction, the 100 ms timer, state calls
    and posted work; the single worker of the impulse-response library's
    loaderPool reads impulse responses.
*/
class AurevoProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    static constexpr int numEngines = 2;
    static constexpr int impulseMachine = aur::impulseMachine;

    AurevoProcessor();
    ~AurevoProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::String pid (int engine, const char* name);
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Raw value of the engine's "type" parameter; callers round it. Any thread. */
    float getMachineType (int engine) const;

    static juce::File factoryIrFolder();
    juce::File getIrFile (int engine) const;
    void setIrFile (int engine, const juce::File& file);
    juce::String getIrStatus (int engine) const;

    // Members in the order they must be built and torn down (see the destructor).
    std::atomic<bool> sendModeChosen { false };
    std::atomic<bool> trackNameSeen { false };
    std::shared_ptr<std::atomic<bool>> alive { std::make_shared<std::atomic<bool>> (true) };
    juce::AudioProcessorValueTreeState parameters;

private:
    /** A parameter's raw value as the audio thread and the timer read it, looked
        up once so the audio thread never searches by name. The framework clamps
        a host's normalised value to the range but lets NaN through; a value
        that is not finite reads as the parameter's default, so it can neither
        reach the output nor stick in a glide or a request. */
    class RawParam
    {
    public:
        RawParam() = default;
        RawParam (std::atomic<float>* v, float defaultValue) : value (v), fallback (defaultValue) {}

        float load() const noexcept
        {
            const float v = value->load();
            return std::isfinite (v) ? v : fallback;
        }

    private:
        std::atomic<float>* value = nullptr;
        float fallback = 0.0f;
    };
    struct EngineParams
    {
        RawParam type, decay, pre, tone, mod, p1, p2, level, pan, on;
    };
    struct ParamPointers
    {
        std::array<EngineParams, numEngines> engine;
        RawParam routing, mix, wet100, infinite;
    };
    static ParamPointers findParams (juce::AudioProcessorValueTreeState&);
    const ParamPointers param { findParams (parameters) };

    friend struct AurevoProcessorTestAccess;

    void timerCallback() override;
    /** On the timer: tells the host when the tail it should render has changed. */
    void reportTailChange();
    /** The tail the host was last told of; message thread. */
    double reportedTail { getTailLengthSeconds() };
    /** The parameters as this block's audio sees them, read once. Only their
        atomic values are read: any thread may take a snapshot. */
    aur::DualSettings readSettings() const;

    /** Hands the library's responses to the engines' IMPULSE machines, on the
        loader thread. */
    struct EngineDelivery : aur::IrDelivery
    {
        explicit EngineDelivery (aur::DualEngine& d) : dual (d) {}
        void receive (int engine, aur::IrHandover::Response&& response, bool trueStereo) override;
        void refuse (int engine) override;

        aur::DualEngine& dual;
    };

    /** The audio: the routing and its crossover, the two engine strips, the
        wet limiter, the mix and the soft clip (source/dsp). What the processor
        held for the audio before lives there:
        - an engine's strip (on/off input fade and its scratch, machine fade,
          idle watch, level and pan, the last machine) is dual.strip (e);
        - its network is dual.strip (e).machines().network().reverb;
        - its IMPULSE chain (convA, convB, the hand-over, trueStereo, irReady,
          the pre-delay, the tilt states, scratchR) is dual.impulse (e);
        - the engine outputs, the dry buffer, the mix gains, the start at the
          parameters, the limiter and the signal flow are dual's own. */
    aur::DualEngine dual;
    /** Declared after the engines it writes and before the library, which is
        closed (in the destructor, and again by its own) while both still live. */
    EngineDelivery irDelivery { dual };
    /** The impulse-response side, behind its own interface (ir/IrLibrary.h). What
        the processor once held itself lives there under the same names:
        formatManager, loaderPool, irCacheLock, irCache, irLoading, irPath, irLock,
        irRequestsReset, irProcessingRate and the load gate irGate, as well as
        each engine's irRequest and irStatus. */
    aur::IrLibrary irLibrary { irDelivery };
    std::atomic<int> editValue { 0 };
    double currentSampleRate = 48000.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AurevoProcessor)
};
