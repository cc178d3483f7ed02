#pragma once

#include <cmath>

namespace aur
{

/** First-order high-pass far below the audio band: y = x - x1 + pole * y1.
    Its zero sits exactly at DC, so a constant input leaves nothing behind. */
struct DcBlocker
{
    float pole = 1.0f; // 1 passes everything unchanged
    float x1 = 0.0f, y1 = 0.0f;

    void setCutoff (float hz, float sampleRate) { pole = std::exp (-6.2831853f * hz / sampleRate); }
    void clear() { x1 = y1 = 0.0f; }

    float process (float x)
    {
        const float y = x - x1 + pole * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

} // namespace aur
