/*
 * Couples a combo box to a parameter in both directions: parameter changes move the box through
 * show, and the user's choices leave through comboBoxChanged to onChoice. The showing flag keeps
 * the first path from setting off the second.
 */
#include "MachineBoxAttachment.h"

MachineBoxAttachment::MachineBoxAttachment (juce::RangedAudioParameter& type, juce::ComboBox& b,
                                            std::function<void (int)> choice)
    : box (b), onChoice (std::move (choice)), attachment (type, [this] (float machine) { show (machine); }, nullptr)
{
    attachment.sendInitialUpdate();
    box.addListener (this);
}

MachineBoxAttachment::~MachineBoxAttachment()
{
    box.removeListener (this);
}

void MachineBoxAttachment::show (float machine)
{
    const auto index = juce::roundToInt (machine);
    if (index == box.getSelectedItemIndex())
        return;
    // Other listeners hear the change as they would from the framework's attachment.
    const juce::ScopedValueSetter<bool> fromParameter (showing, true);
    // The notification must be synchronous: a later one would arrive after the flag was reset and
    // pass for the user's choice.
    box.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void MachineBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    const auto machine = box.getSelectedItemIndex();
    // The index is -1 when no item is selected.
    if (showing || machine < 0)
        return;
    onChoice (machine);
}
