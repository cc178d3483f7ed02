#pragma once

#include "dsp/AlgoReverb.h"
#include "dsp/CrossfadedDelay.h"
#include "dsp/DcBlocker.h"
#include "dsp/DelayLine.h"
#include "dsp/LineFadePacing.h"
#include "dsp/Machines.h"
#include "dsp/PreDelayFade.h"

#include <cstdint>

namespace aur
{

/** The network as first written: every step per sample and per line, every
    coefficient recomputed every chunk. Slow and plain on purpose, it is the
    yardstick the plug-in's fast network is held to (ReferenceNetworkTests). */
class ReferenceNetwork
{
public:
    static constexpr int numLines = 16;
    static constexpr int numDiffusers = 4;
    static constexpr int numTaps = 8;

    using Settings = AlgoReverb::Settings;

    /** Which sine drives the line modulation: the library's, as first
        written, or the vector-friendly lfoSine the plug-in runs. */
    enum class Sine
    {
        library,
        lfoSine
    };
    explicit ReferenceNetwork (Sine sineToUse = Sine::lfoSine) : sine (sineToUse) {}

    /** Allocates every line for this rate and clears the state; the next
        setSettings() starts without a glide. */
    void prepare (double sampleRate);

    /** Clears the audio (lines, filter states, LFO phases) without reallocating;
        smoothed parameters keep gliding from where they are. */
    void reset();

    /** Recomputes every target and coefficient from a knob snapshot. */
    void setSettings (const Settings& s);

    /** Renders n samples; outputs are overwritten and must not alias each other. */
    void process (const float* inL, const float* inR, float* outL, float* outR, int n);

    /** Decay time the user is shown for a machine and DECAY value, in seconds;
        the line gains are set for 60 dB of loss after rtFactor times this. */
    static float decaySeconds (int32_t machine, float decay);
    static constexpr float rtFactor = 1.13f;

private:
    /** Where each line's modulated read comes to rest once the LFOs have slowed
        to a stop, rounded to a whole sample. */
    void chooseHeldDelays();
    /** The lines' decay gains for the lengths they fade to. */
    void setLineGainTargets();
    /** The crossfade of the lines to their wanted lengths, when one differs;
        the gains take the new lengths' share of the loss at once; whether one began. */
    bool takeUpLineTarget();

    Sine sine;
    float sampleRate = 48000.0f;
    Settings settings;
    DelayLine preDelayL, preDelayR;
    DelayLine lines[numLines];
    MovingAllpass loopAllpass[numLines];
    float outputGain = 1.5f;
    MovingAllpass diffuserL[numDiffusers], diffuserR[numDiffusers];
    DelayLine erLineL, erLineR;
    CrossfadedDelay erTapL[numTaps], erTapR[numTaps];
    float erLevel = 0.0f, erLevelTarget = 0.0f;
    // While lineFadeLeft counts down, each line is read at lineDelayFrom and at
    // lineDelay, crossfaded, and its gains cross from gain*From to gain*; a
    // length wanted meanwhile (lineDelayTarget) is taken up when it ends and
    // linePacing allows.
    float lineDelay[numLines] {}, lineDelayFrom[numLines] {}, lineDelayTarget[numLines] {};
    int32_t lineFadeLeft = 0, lineFadeSamples = 1;
    LineFadePacing linePacing; // when a wanted length may be taken up
    int32_t allpassWanted[numLines] {}; // the loop allpasses', taken up with the lines'
    int32_t diffuserWanted[2][numDiffusers] {}; // the input diffusers', left and right, likewise
    float gainHigh[numLines] {}, gainHighTarget[numLines] {}, gainHighFrom[numLines] {};
    float gainLow[numLines] {}, gainLowTarget[numLines] {}, gainLowFrom[numLines] {};
    float lineRtHigh = 1.0f, lineRtLow = 1.0f;
    bool linesLossless = false;
    float lowState[numLines] {}, dampState[numLines] {};
    float lfoPhase[numLines] {};
    float loopAllpassGain = 0.6f, loopAllpassGainTarget = 0.6f;
    float diffusion = 0.6f, diffusionTarget = 0.6f; // gain of the first two diffuser stages
    float dampCoef = 1.0f, dampCoefTarget = 1.0f;
    float lowSplitCoef = 0.03f;
    float tiltSplitCoef = 0.1f;
    float tiltHighGain = 1.0f, tiltHighGainTarget = 1.0f;
    float tiltLowGain = 1.0f, tiltLowGainTarget = 1.0f;
    float tiltStateL = 0.0f, tiltStateR = 0.0f;
    DcBlocker dcBlockL, dcBlockR;
    float modDepth = 0.0f, modDepthEased = 0.0f, modDepthTarget = 0.0f;
    float invSampleRate = 1.0f / 48000.0f;
    float inputGain = 0.0f, inputGainTarget = 0.0f;
    PreDelayFade preDelayFade;

    // Freeze hold: 0 reads the lines at their modulated lengths, holdSamples at
    // heldDelay; in between both reads are crossfaded and the LFOs slow to a stop.
    int32_t holdPosition = 0, holdSamples = 1;
    bool holdWanted = false;
    int32_t heldDelay[numLines] {};
    bool primed = false;
};

} // namespace aur
