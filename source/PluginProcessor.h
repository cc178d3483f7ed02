#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "dsp/AlgoReverb.h"
#include "dsp/CrossfadingConvolver.h"
#include "dsp/DelayLine.h"
#include "dsp/IdleWatch.h"
#include "dsp/Machines.h"
#include "dsp/StereoPreDelay.h"
#include "dsp/SwitchFade.h"
#include "dsp/IrHandover.h"
#include "ir/IrLibrary.h"
#include "ir/IrShaping.h"
#include "ir/ResponseBuffer.h"
#include "SignalFlow.h"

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

    /** One of the two reverb channel strips. */
    struct Engine
    {
        aur::AlgoReverb reverb;
        aur::CrossfadingConvolver convA, convB;
        std::atomic<bool> trueStereo { false };
        std::atomic<bool> irReady { false };
        aur::StereoPreDelay irPreDelay;
        float irTiltStateL = 0.0f, irTiltStateR = 0.0f;
        int lastMachine = -1;
        juce::SmoothedValue<float> inputFade, levelGainL, levelGainR;
        juce::AudioBuffer<float> scratch, scratchR;
        /** Responses on their way from the loader to convA/convB. */
        aur::IrHandover irHandover;
        /** Gain of the sounding machine on its input and output: a new machine
            waits until the old one has faded out, then fades in from a clear
            network. */
        aur::SwitchFade machineFade;
        /** Whether the machine may rest: a silent engine with nothing left to
            sound writes zeros and costs next to nothing until input arrives. */
        aur::IdleWatch idle;
        /** The last chunk's machine output was all zeros (asleep throughout). */
        bool wroteSilence = false;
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

    void timerCallback() override;
    /** On the timer: tells the host when the tail it should render has changed. */
    void reportTailChange();
    /** The tail the host was last told of; message thread. */
    double reportedTail { getTailLengthSeconds() };
    void processEngine (int engine, const float* inL, const float* inR,
                        float* outL, float* outR, int n, float onGain);
    void applyLevelPan (int engine, float* L, float* R, int n);
    /** With settled mix gains: the dry and wet mix of the chunk, written over
        wL/wR at vector speed, when all of it lies under the soft clip's knee
        (so it is the output as it stands). False, and nothing written, otherwise. */
    bool mixInKnee (const float* d0, const float* d1, float* wL, float* wR, int n);
    /** Runs both engines while the signal flow crosses over: each engine's input
        is the old flow's input faded out plus the new flow's faded in. */
    void crossEngineInputs (const float* d0, const float* d1, int n, float on1, float on2);
    /** The engine's machine `machine` over samples [from, from + n) of its faded
        input in `scratch`, written to outL/outR, under the machine fade. */
    void runMachine (int engine, int machine, int from, int n, float* outL, float* outR);
    /** IMPULSE: pre-delay, convolution and tilt of the engine's faded input in
        `scratch`, written to outL/outR. Only called while irReady is set. */
    void processImpulseChain (int engine, float* outL, float* outR, int n, float tone, float pre);

    /** Hands the library's responses to the engines' hand-overs and flags, on
        the loader thread. */
    struct EngineDelivery : aur::IrDelivery
    {
        explicit EngineDelivery (std::array<Engine, numEngines>& e) : engines (e) {}
        void receive (int engine, aur::IrHandover::Response&& response, bool trueStereo) override;
        void refuse (int engine) override;

        std::array<Engine, numEngines>& engines;
    };

    std::array<Engine, numEngines> engines;
    /** Declared after the engines it writes and before the library, which is
        closed (in the destructor, and again by its own) while both still live. */
    EngineDelivery irDelivery { engines };
    /** The impulse-response side, behind its own interface (ir/IrLibrary.h). What
        the processor once held itself lives there under the same names:
        formatManager, loaderPool, irCacheLock, irCache, irLoading, irPath, irLock,
        irRequestsReset, irProcessingRate and the load gate irGate, as well as
        each engine's irRequest and irStatus. The engines keep convA, convB,
        trueStereo and irReady, written through irDelivery. */
    aur::IrLibrary irLibrary { irDelivery };
    std::atomic<int> editValue { 0 };
    double currentSampleRate = 48000.0;
    int maxBlockSize = 512;
    juce::AudioBuffer<float> engineOut1, engineOut2, dryBuffer;
    juce::SmoothedValue<float> dryGain, wetGain;
    /** Raised by preparation: the next block starts the mix gains and every
        engine's input fade and level at what the parameters give, with no ramp,
        so the first sample after preparation sounds as any later one. */
    bool startAtTheParameters = true;
    float limiterEnv = 0.0f;
    float limiterAttack = 0.1f;
    float limiterRelease = 0.0001f;
    SignalFlow flow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AurevoProcessor)
};
