#include "PluginProcessor.h"

// A new instance on a track whose name looks like an effect return starts in
// send mode. Only the first non-empty name counts, and never after the user or a
// restored session has decided the mode.

namespace
{
const char* const returnTrackKeywords[] = { "aux", "rev", "verb", "riverb", "delay", "dly", "echo",
                                            "send", "mandata", "fx", "return", "ritorno", "bus" };

bool looksLikeReturnTrack (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    for (auto* keyword : returnTrackKeywords)
        if (lower.contains (keyword))
            return true;
    return false;
}
} // namespace

void AurevoProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto name = properties.name;

    if (sendModeChosen.load() || trackNameSeen.load() || name.isEmpty())
        return;

    // exchange, so two host threads reporting at once still examine one name
    if (trackNameSeen.exchange (true))
        return;

    if (! looksLikeReturnTrack (name))
        return;

    // Hosts may call this on any thread; the parameter is written on the message
    // thread, and only if this processor still exists by then.
    juce::MessageManager::callAsync ([this, flag = alive]
    {
        if (! flag->load() || sendModeChosen.load())
            return;

        if (auto* send = parameters.getParameter ("wet100"))
        {
            send->beginChangeGesture();
            send->setValueNotifyingHost (1.0f);
            send->endChangeGesture();
        }
    });
}
