#pragma once

#include "EngineStrip.h"
#include "LinearRamp.h"
#include "SignalFlow.h"

#include <array>
#include <vector>

namespace aur
{
/** What the parameters ask for in a block, decoded. */
struct DualSettings
{
    std::array<EngineSettings, 2> engine;
    int routing = 1;        // 0 SERIE, 1 PARALLELO, 2 SPLIT
    float mix = 0.5f;       // 0 dry .. 1 wet
    bool sendMode = false;  // the wet signal alone
    bool infinite = false;
};

/** The two engines and what lies around them: the input's cleaning, the
    routing and its crossover, the wet limiter, the dry/wet mix (or the wet
    signal alone in send mode) and the soft clip, and a mono output's average.

    Audio thread only; prepare() allocates, process() never does. */
class DualEngine
{
public:
    static constexpr int numEngines = 2;
    /** Chunks are never shorter than this, whatever block size the host prepares. */
    static constexpr int minChunk = 64;

    /** `maxBlock` is the host's largest block; longer blocks are run in chunks of it. */
    void prepare (double sampleRate, int maxBlock);
    bool isPrepared() const { return prepared; }
    int maxChunk() const { return chunk; }

    /** One block, in place. `right` may be null when the output is mono and
        the input is not stereo; with `stereoIn` false the right input is the
        left one. With `monoOut` the average of both sides is written to
        `left` alone. */
    void process (const DualSettings& s, float* left, float* right, int n, bool stereoIn, bool monoOut);

    EngineStrip& strip (int e) { return strips[(size_t) e]; }
    const EngineStrip& strip (int e) const { return strips[(size_t) e]; }
    /** Engine e's IMPULSE machine, where the loader delivers its responses
        (receive, refuse and collect; see ImpulseReverb for their threads). */
    ImpulseReverb& impulse (int e) { return strips[(size_t) e].machines().impulse(); }

private:
    /** One chunk of at most maxChunk() samples: the left input and the one
        the right side hears, the outputs (out1 null: mono, the average). */
    void processChunk (const DualSettings& s, const float* inL, const float* rightSource,
                       float* out0, float* out1, int len);
    /** Runs both engines while the signal flow crosses over: each engine's input
        is the old flow's input faded out plus the new flow's faded in. */
    void crossEngineInputs (const float* d0, const float* d1, int n);
    /** With settled mix gains: the dry and wet mix of the chunk, written to
        the outputs, when all of it lies under the soft clip's knee (so it is
        the output as it stands). False otherwise, with the outputs holding
        part of the mix, for the per-sample path to write again. */
    bool mixInKnee (const float* d0, const float* d1, const float* wL, const float* wR,
                    float* out0, float* out1, int n);

    std::array<EngineStrip, numEngines> strips;
    /** Each engine's output (left, then right from `chunk` on), and the clean dry input. */
    std::vector<float> engineOut1, engineOut2, dryBuffer;
    LinearRamp dryGain, wetGain;
    /** Raised by preparation: the next block starts the mix gains and every
        engine's input fade and level at what the settings give, with no ramp,
        so the first sample after preparation sounds as any later one. */
    bool startAtTheSettings = true;
    float limiterEnv = 0.0f;
    float limiterAttack = 0.1f;
    float limiterRelease = 0.0001f;
    SignalFlow flow;
    int chunk = 0;
    bool prepared = false;
};
} // namespace aur
