#pragma once

#include "GoldenSession.h"

#include <map>
#include <vector>

namespace golden
{
/** The machine and routing names of the processor's choices. */
Names readNames();

struct Rendered
{
    /** The output bus, frames interleaved, `session.outputs` channels. */
    std::vector<float> samples;
    /** Why the session could not be rendered; empty when it was. */
    juce::String error;
};

/** Renders one session through a fresh processor, on the message thread:
    the responses load while the message loop runs, the blocks never do. */
Rendered render (const Session& session, const std::map<IrFile, juce::File>& responses);

} // namespace golden
