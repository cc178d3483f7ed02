#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace zqpresets
{
/** The "SUONI" button: saves, recalls, overwrites and deletes sounds through its menu. */
class Button : public juce::TextButton
{
public:
    Button (juce::AudioProcessor& processor, const juce::String& plugin);

private:
    void showMenu();

    juce::AudioProcessor& processor;
    juce::String plugin;
    std::unique_ptr<juce::AlertWindow> prompt;
};
} // namespace zqpresets
