#pragma once

#include "CrossfadingConvolver.h"
#include "IrHandover.h"
#include "MachineSettings.h"
#include "StereoPreDelay.h"

#include <atomic>
#include <vector>

struct ImpulseReverbTestAccess;

namespace aur
{
/** IMPULSE as a machine of the engine strip: the engine's faded input through
    the pre-delay, the convolution with the engine's impulse response and the
    tilt, at a fixed level of -3 dB.

    The response comes from the loader through the hand-over: receive() and
    refuse() run on the loader thread, collect() on any thread but the audio
    thread (the message thread's timer), everything else on the audio thread
    (prepare() while it does not run). Nothing here allocates after prepare(). */
class ImpulseReverb
{
public:
    /** Room for the longest pre-delay (1.5 s) and a margin, over the response. */
    static constexpr double restMarginSeconds = 0.1;

    void prepare (double sampleRate, int maxBlock);
    /** Silences the convolvers, the pre-delay and the tilt. */
    void reset();
    /** The convolvers keep their input history across a change of machine:
        the strip fades the output, and sleep or a fault clears them. */
    void machineChanged() {}
    void setSettings (const MachineSettings& s)
    {
        tone = s.tone;
        pre = s.pre;
    }

    /** inL/inR are the strip's own chunk: the pre-delay works on them in place. */
    void process (float* inL, float* inR, float* outL, float* outR, int n);

    /** The chain alone, whether or not a response is ready. */
    void processChain (float* inL, float* inR, float* outL, float* outR, int n);

    /** With no response there is nothing to sound. */
    bool canSound() const { return irReady.load(); }
    /** The longest pre-delay and a margin, then the longer response. */
    int restHold() const;
    /** Not while a response waits or crossfades in. */
    bool mayRest() const;
    /** A response that waits must start its crossfade now, input or not. */
    bool wakesAtOnce() const { return irHandover.isPending(); }

    /** Loader thread: a new response, started with a crossfade at the next chunk. */
    void receive (IrHandover::Response&& response, bool isTrueStereo);
    /** Loader thread: the wanted response could not be read; the machine falls silent. */
    void refuse() { irReady.store (false); }
    /** Any thread but the audio thread: frees the convolvers that faded out. */
    void collect() { irHandover.collect(); }

    /** While the audio thread does not run: a waiting response in place at once. */
    void settle() { irHandover.settle (convA, convB); }

    /** Whether the last response received was true stereo. Any thread. */
    bool isTrueStereo() const { return trueStereo.load(); }

private:
    friend struct ::ImpulseReverbTestAccess;

    CrossfadingConvolver convA, convB;
    IrHandover irHandover;
    std::atomic<bool> trueStereo { false };
    std::atomic<bool> irReady { false };
    StereoPreDelay irPreDelay;
    float irTiltStateL = 0.0f, irTiltStateR = 0.0f;
    /** Both outputs of the right input's pair of a response run as two sides. */
    std::vector<float> scratchR;
    int maxChunk = 0;
    float sampleRate = 48000.0f;
    int holdBeforeResponse = 0;
    float tone = 0.5f;
    float pre = 0.0f;
};
} // namespace aur
