#include "ImpulseFiles.h"
#include "ComponentState.h"
#include "HostedParameters.h"

#include <chrono>
#include <thread>

namespace impulse_files
{
namespace
{
/** Sets a hosted parameter from its text and returns the text it had. */
juce::String setByText (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& text)
{
    auto* p = aurevo_hosting::findParameter (plugin, id);
    if (p == nullptr)
        return {};
    const auto before = p->getCurrentValueAsText();
    p->setValueNotifyingHost (p->getValueForText (text));
    return before;
}

float peakAfterImpulse (juce::AudioPluginInstance& plugin, int blockSize, int blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (b == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        plugin.processBlock (buffer, midi);
        peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
    }
    return peak;
}
} // namespace

bool choose (juce::AudioPluginInstance& plugin, const juce::StringArray& files, juce::String& error)
{
    ComponentState component (plugin);
    auto state = component.isValid() ? component.xml() : nullptr;
    if (state == nullptr || ! state->hasTagName ("AUREVO"))
        return (error = "the plug-in's state is not ZQ-Aurevo's"), false;

    for (int e = 0; e < files.size(); ++e)
        if (files[e].isNotEmpty())
            state->setAttribute ("ir" + juce::String (e + 1),
                                 juce::File::getCurrentWorkingDirectory().getChildFile (files[e]).getFullPathName());

    component.restore (*state);
    return true;
}

bool waitUntilPlaying (juce::AudioPluginInstance& plugin, const juce::StringArray& files, int blockSize,
                       double sampleRate, juce::String& error)
{
    // Each engine alone, wet only: it answers an impulse once its response is in.
    // A second of blocks covers the longest pre-delay.
    const int probeBlocks = (int) std::ceil (sampleRate / blockSize);
    const juce::StringArray moved { "wet100", "e1_on", "e2_on" };
    juce::StringArray before;
    for (const auto& id : moved)
        before.add (setByText (plugin, id, id == "wet100" ? "On" : "Off"));

    bool ok = true;
    for (int e = 0; e < files.size() && ok; ++e)
    {
        if (files[e].isEmpty())
            continue;
        setByText (plugin, "e1_on", e == 0 ? "On" : "Off");
        setByText (plugin, "e2_on", e == 1 ? "On" : "Off");

        // The load takes what the machine gives it; the clock only guards against a hang.
        const auto hangGuard = juce::Time::getMillisecondCounter() + 120000;
        while (peakAfterImpulse (plugin, blockSize, probeBlocks) < 1.0e-6f)
        {
            if (juce::Time::getMillisecondCounter() > hangGuard)
            {
                error = "engine " + juce::String (e + 1) + " never played " + files[e];
                ok = false;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
    }

    for (int i = 0; i < moved.size(); ++i)
        if (before[i].isNotEmpty())
            setByText (plugin, moved[i], before[i]);

    // The probes' tails ring out (a response lasts at most 12 s) before the render.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const int quietBlocksNeeded = probeBlocks;
    for (int quiet = 0, b = 0; quiet < quietBlocksNeeded && b < 30 * probeBlocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        quiet = buffer.getMagnitude (0, blockSize) < 1.0e-6f ? quiet + 1 : 0;
    }
    return ok;
}
} // namespace impulse_files
