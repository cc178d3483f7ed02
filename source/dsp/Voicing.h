#pragma once

#include <cstdint>

namespace aur
{

/** The constants that turn the shared network into one machine. Parameters that
    depend on the machine knobs are stored as base + slope * knob. */
struct Voicing
{
    float tMin, ratio;          // decay time T = tMin * ratio^decay, in seconds
    float sizeBase, sizeP1;     // room size, scales every delay
    float diffBase, diffP1, diffP2;   // input diffuser gain a
    float loopBase, loopP1, loopP2;   // loop allpass gain b
    int32_t lowEndKnob;         // 1 = p1, 2 = p2 sets the LOW END amount
    float modMs;                // modulation depth at mod = 1
    float erLevel;              // early reflections
    float outLevel;             // D: level after the tilt
    float dampScale;            // E: scales the damping cut-off
    float inLevel;              // F: input level into the lines
    float refDecay;             // J: decay above which the input level is lowered

    float size (float p1) const { return sizeBase + sizeP1 * p1; }
    float diffusion (float p1, float p2) const { return diffBase + diffP1 * p1 + diffP2 * p2; }
    float loopGain (float p1, float p2) const { return loopBase + loopP1 * p1 + loopP2 * p2; }
    float lowEnd (float p1, float p2) const { return lowEndKnob == 1 ? p1 : p2; }
};

// Ratios are Tmax / Tmin rounded to single precision: 4/0.15, 22/0.6, 14/0.3.
//                                      tMin   ratio       size          diffusion a         loop gain b          low  mod   er     D      E     F      J
inline constexpr Voicing roomVoicing    { 0.15f, 26.666666f, 0.3f,  0.0f,  0.4f,  0.38f, 0.0f,  0.35f, 0.3f, 0.0f,  2, 0.5f, 0.9f,  0.85f, 1.0f, 0.45f, 0.3f };
inline constexpr Voicing hallVoicing    { 0.6f,  36.666664f, 0.85f, 0.95f, 0.7f,  0.0f,  0.0f,  0.55f, 0.0f, 0.0f,  2, 1.6f, 0.25f, 1.15f, 1.0f, 0.45f, 0.9f };
inline constexpr Voicing chamberVoicing { 0.3f,  26.666666f, 0.52f, 0.0f,  0.45f, 0.0f,  0.33f, 0.45f, 0.0f, 0.2f,  1, 0.9f, 0.6f,  0.9f,  1.0f, 0.45f, 0.7f };
inline constexpr Voicing plateVoicing   { 0.3f,  46.666664f, 0.62f, 0.0f,  0.6f,  0.0f,  0.18f, 0.55f, 0.0f, 0.15f, 1, 0.7f, 0.0f,  1.08f, 1.6f, 0.45f, 0.5f };
inline constexpr Voicing cloudVoicing   { 1.5f,  26.666666f, 1.35f, 0.65f, 0.78f, 0.0f,  0.0f,  0.68f, 0.0f, 0.0f,  2, 2.6f, 0.0f,  1.27f, 1.0f, 0.4f,  1.3f };

} // namespace aur
