#pragma once

#include "dsp/EngineStrip.h"
#include "dsp/ImpulseReverb.h"

/** Reaches the IMPULSE machine's state for tests; the machine befriends it. */
struct ImpulseReverbTestAccess
{
    static aur::CrossfadingConvolver& convA (aur::ImpulseReverb& r) { return r.convA; }
    static aur::CrossfadingConvolver& convB (aur::ImpulseReverb& r) { return r.convB; }
    static aur::IrHandover& handover (aur::ImpulseReverb& r) { return r.irHandover; }
    static std::atomic<bool>& trueStereo (aur::ImpulseReverb& r) { return r.trueStereo; }
    static std::atomic<bool>& ready (aur::ImpulseReverb& r) { return r.irReady; }
};

/** Reaches an engine strip's state for tests; the strip befriends it. */
struct EngineStripTestAccess
{
    /** The strip's own input chunk: left, then right. */
    static float* scratchLeft (aur::EngineStrip& s) { return s.scratch.data(); }
    static float* scratchRight (aur::EngineStrip& s) { return s.scratch.data() + s.maxChunk; }
};
