#include "SoundButton.h"

namespace zqpresets
{
Button::Button (juce::AudioProcessor& p, const juce::String& key)
    : processor (p), plugin (key)
{
    setButtonText ("SUONI");
    setTooltip ("Salva il suono o richiama un suono salvato (vale in tutte le sessioni)");
    onClick = [this] { showMenu(); };
}

void Button::showMenu() {}
} // namespace zqpresets
