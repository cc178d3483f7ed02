// The tail the host is told of: how long the plug-in may still sound after
// its input stops, for the current settings, and the notice when that changes.

#include "PluginProcessor.h"
#include "dsp/Routings.h"
#include "dsp/TailLength.h"
#include "ir/IrShaping.h"

#include <algorithm>
#include <limits>

namespace
{
/** Never less than the plug-in has always reported: hosts and sessions
    that learned 20 s keep rendering at least that long. */
constexpr double shortestReportedTail = 20.0;
const int serieRouting = aur::routingIndex ("SERIE");
} // namespace

double AurevoProcessor::getTailLengthSeconds() const
{
    // Hosts ask from any thread: the snapshot reads only the parameters' atomic values.
    const auto settings = readSettings();
    if (settings.infinite)
        return std::numeric_limits<double>::infinity();

    double tail[numEngines] {};
    for (int e = 0; e < numEngines; ++e)
    {
        // Both engines count, on or off: one switched off lets its tail ring out.
        const auto& engine = settings.engine[(size_t) e];
        const auto s = engine.machineSettings (false);
        // The response IMPULSE plays belongs to the audio thread; the longest
        // the loader hands over for this DECAY bounds it.
        const double response = aur::irMaxSeconds * aur::IrShape::fromKnobs (s.decay, s.p1, s.p2).length;
        tail[e] = aur::tailSeconds (s, response, engine.level);
    }
    // In SERIE engine 2 reverberates engine 1's tail, which can end after its own.
    const bool chained = settings.routing == serieRouting;
    const double longest = chained ? tail[0] + tail[1] : std::max (tail[0], tail[1]);
    return std::max (shortestReportedTail, longest);
}

void AurevoProcessor::reportTailChange()
{
    const double tail = getTailLengthSeconds();
    if (tail == reportedTail)
        return;
    reportedTail = tail;
    // The framework (7.0.5) has no flag for a tail: a notice without flags
    // lets its listeners read the tail again. The VST3 wrapper passes no
    // restart to the host for it; kLatencyChanged, the one restart hosts
    // read the tail again after, also makes them deactivate and reactivate
    // the plug-in, which would clear the very tail being reported.
    updateHostDisplay (ChangeDetails {});
}
