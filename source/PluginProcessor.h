#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/DualEngine.h"
#include "dsp/ImpulseReverb.h"
#include "dsp/IrHandover.h"
#include "dsp/Machines.h"
#include "ir/IrLoadGate.h"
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
    and posted work; the single worker of loaderPool reads impulse responses.
*/
class AurevoProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    static constexpr int numEngines = 2;
    static constexpr int impulseMachine = aur::impulseMachine;

    /** The last impulse-response load queued for an engine. */
    struct IrRequest
    {
        juce::String path;
        aur::IrShape shape;
    };

    /** The loader's side of an engine: its last request and status text, and
        where a loaded response goes (the engine's IMPULSE machine, inside
        `dual`). Loader thread and message thread; the audio thread never
        reads it. */
    struct IrSide
    {
        IrRequest irRequest;
        juce::String irStatus;
        aur::IrHandover& irHandover;
        std::atomic<bool>& trueStereo;
        std::atomic<bool>& irReady;
    };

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
    friend class IrLoadJob;

    void timerCallback() override;
    /** The parameters as this block's audio sees them, read once. */
    aur::DualSettings readSettings() const;
    IrSide irSideOf (int engine)
    {
        auto& impulse = dual.impulse (engine);
        return { {}, {}, impulse.handover(), impulse.trueStereoFlag(), impulse.readyFlag() };
    }

    /** The audio: the routing and its crossover, the two engine strips, the
        wet limiter, the mix and the soft clip (source/dsp). What the processor
        held for the audio before lives there:
        - an engine's strip (on/off input fade and its scratch, machine fade,
          idle watch, level and pan, the last machine) is dual.strip (e);
        - its network is dual.strip (e).machines().network().reverb;
        - its IMPULSE chain (convA, convB, the hand-over, trueStereo, irReady,
          the pre-delay, the tilt states, scratchR) is
          dual.strip (e).machines().impulse();
        - the engine outputs, the dry buffer, the mix gains, the start at the
          parameters, the limiter and the signal flow are dual's own. */
    aur::DualEngine dual;
    std::array<IrSide, numEngines> engines { irSideOf (0), irSideOf (1) };
    juce::AudioFormatManager formatManager;
    juce::ThreadPool loaderPool { 1 };
    juce::CriticalSection irCacheLock;
    /** Decoded files and their rates. The samples are a ResponseBuffer, an
        AudioBuffer whose memory goes back to the system when an entry goes. */
    std::map<juce::String, std::pair<aur::ResponseBuffer, double>> irCache;
    std::atomic<bool> irLoading { false };
    /** Raised by a state restore, consumed by the timer: forget the queued requests. */
    std::atomic<bool> irRequestsReset { false };
    /** The rate responses are built for: set by preparation, read by load jobs. */
    std::atomic<double> irProcessingRate { 48000.0 };
    /** Shared with load jobs; closed by the destructor. */
    std::shared_ptr<aur::IrLoadGate> irGate { std::make_shared<aur::IrLoadGate> (*this) };
    juce::String irPath[numEngines];
    mutable juce::CriticalSection irLock;
    std::atomic<int> editValue { 0 };
    double currentSampleRate = 48000.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AurevoProcessor)
};
