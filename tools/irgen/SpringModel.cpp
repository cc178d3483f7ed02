// A spring tank after the spring-reverberation literature's parametric model:
// a wave runs along the spring and back, losing a little on every trip, and the
// spring's dispersion spreads each echo into a chirp. Low chirps: a cascade of
// stretched first-order allpasses (each delays by `stretch` samples instead of
// one, so the dispersion sits below fs / (2 stretch)) inside a feedback loop
// with a delay, low-passed at that frequency against the stretching's images.
// High chirps: plain first-order allpasses in a shorter, faster-dying loop.
// Each of the two springs is one channel.

#include "Models.h"

#include <cmath>

namespace irgen
{
namespace
{
/** (a + z^-k) / (1 + a z^-k), k samples of memory. */
class StretchedAllpass
{
public:
    StretchedAllpass (double coefficient, int stretch)
        : a (coefficient), in ((std::size_t) stretch, 0.0), out ((std::size_t) stretch, 0.0) {}

    double process (double x)
    {
        const double y = a * x + in[pos] - a * out[pos];
        in[pos] = x;
        out[pos] = y;
        pos = pos + 1 == in.size() ? 0 : pos + 1;
        return y;
    }

    /** Group delay at DC in samples: k (1 - a) / (1 + a). */
    double lowDelay() const { return (double) in.size() * (1.0 - a) / (1.0 + a); }

private:
    double a;
    std::vector<double> in, out;
    std::size_t pos = 0;
};

/** A chain of allpasses fed back through a delay and a gentle low-pass: the
    highs die faster, as on a real spring. */
class DispersiveLoop
{
public:
    DispersiveLoop (double coefficient, int stretch, int stages, double roundTrip, double t60)
    {
        for (int s = 0; s < stages; ++s)
            chain.emplace_back (coefficient, stretch);
        const double chainDelay = stages * chain.front().lowDelay();
        delay.assign ((std::size_t) std::max (1L, std::lround (roundTrip * sampleRate - chainDelay)), 0.0);
        gain = std::pow (10.0, -3.0 * roundTrip / t60);
        damping = 1.0 - std::exp (-2.0 * M_PI * 7000.0 / sampleRate);
    }

    double process (double x)
    {
        double v = x + gain * delay[pos];
        for (auto& stage : chain)
            v = stage.process (v);
        lowPassed += (v - lowPassed) * damping;
        delay[pos] = lowPassed;
        pos = pos + 1 == delay.size() ? 0 : pos + 1;
        return lowPassed;
    }

private:
    std::vector<StretchedAllpass> chain;
    std::vector<double> delay;
    std::size_t pos = 0;
    double gain = 0.0, damping = 0.0, lowPassed = 0.0;
};

/** Butterworth biquad (Q = 1/sqrt 2), low or high. */
class Biquad
{
public:
    Biquad (double fc, bool high)
    {
        const double w = 2.0 * M_PI * fc / sampleRate, alpha = std::sin (w) * M_SQRT1_2, c = std::cos (w);
        const double a0 = 1.0 + alpha, k = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
        b0 = k / a0;
        b1 = (high ? -2.0 : 2.0) * k / a0;
        b2 = k / a0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }

private:
    double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

std::vector<double> renderOneSpring (const Spring& s, std::size_t length)
{
    DispersiveLoop low (s.lowCoefficient, s.stretch, s.lowStages, s.echoTime, s.t60);
    DispersiveLoop high (s.highCoefficient, 1, s.highStages, s.highEchoTime, s.highT60);
    const double transition = 0.9 * sampleRate / (2.0 * s.stretch);
    Biquad lowCut1 (transition, false), lowCut2 (transition, false);
    Biquad highOnly1 (transition, true), highOnly2 (transition, true);

    std::vector<double> out (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double lows = lowCut2.process (lowCut1.process (low.process (x)));
        const double highs = highOnly2.process (highOnly1.process (high.process (x)));
        out[i] = lows + s.highLevel * highs;
    }
    return out;
}
} // namespace

Channels renderSpring (const SpringTank& tank)
{
    const auto length = (std::size_t) std::llround (tank.seconds * sampleRate);
    Channels out { renderOneSpring (tank.left, length), renderOneSpring (tank.right, length) };
    // The pickup's magnet hears the spring's velocity: nothing at the lowest frequencies.
    for (auto& channel : out)
        finishChannel (channel, 40.0);
    return out;
}
} // namespace irgen
