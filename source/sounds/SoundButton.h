#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace zqpresets
{
/** The "SUONI" button: saves, recalls, overwrites and deletes sounds through its
    menu and name prompt. Message thread only. */
class Button : public juce::TextButton
{
public:
    Button (juce::AudioProcessor& processor, const juce::String& plugin);
    ~Button() override;

private:
    friend struct SoundButtonTestAccess;

    void showMenu();
    void askName (const juce::String& initialName);
    void promptFinished (int promptSerial, int result);

    juce::AudioProcessor& processor;
    juce::String plugin;
    std::unique_ptr<juce::AlertWindow> prompt;
    int promptSerial = 0;   // tells a finished prompt from the one that replaced it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Button)
};
} // namespace zqpresets
