#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Binds an engine's machine box to its "type" parameter as the framework's
    combo-box attachment does (item index = machine index), except that a choice
    the user makes goes to `onChoice` rather than straight to the parameter:
    choosing IMPULSE writes more than the machine. A change that comes from the
    parameter (automation, a restored session, another control) only moves the
    box. Message thread only. */
class MachineBoxAttachment : private juce::ComboBox::Listener
{
public:
    MachineBoxAttachment (juce::RangedAudioParameter& type, juce::ComboBox& box,
                          std::function<void (int machine)> onChoice);
    ~MachineBoxAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void show (float machine);

    juce::ComboBox& box;
    std::function<void (int)> onChoice;
    bool showing = false; // the box moves because the parameter did
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (MachineBoxAttachment)
};
