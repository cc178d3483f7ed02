#include "SoundButton.h"

#include "SoundFiles.h"
#include "SoundMenu.h"
#include "PlatformTexts.h"

namespace zqpresets
{
Button::Button (juce::AudioProcessor& p, const juce::String& key)
    : processor (p), plugin (key)
{
    setButtonText ("SUONI");
    setTooltip ("Salva il suono o richiama un suono salvato (vale in tutte le sessioni)");
    onClick = [this] { showMenu(); };
}

Button::~Button() = default;

void Button::showMenu()
{
    const auto current = currentName (processor);
    const auto list = readSoundList (plugin);
    const auto& names = list.names;
    const auto factory = scanFactorySounds();

    // The callback may run after the button is gone, and the folder may have
    // changed by then: it works from the names as they were listed.
    juce::Component::SafePointer<Button> safe (this);
    aur::toPopupMenu (describeMenu (current, names, list.incomplete, factory), &getLookAndFeel())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMaximumNumColumns (3),
                        [safe, names, current, factory] (int id)
                        {
                            if (safe == nullptr || id == 0)
                                return;

                            if (applyMenuChoice (safe->processor, safe->plugin, id, names, current, factory) == MenuOutcome::askName)
                                safe->askName (current);
                        });
}

void Button::askName (const juce::String& initialName)
{
    prompt.reset();

    prompt = std::make_unique<juce::AlertWindow> (
        "Salva suono",
        juce::String ("Il suono viene ") + aur::platformText::savedWhere
            + " e lo richiami con SUONI in qualunque sessione.\n"
        "Se il nome esiste gia', viene sostituito.",
        juce::MessageBoxIconType::NoIcon, this);

    // The prompt is a window of its own, so it does not inherit the editor's look.
    prompt->setLookAndFeel (&getLookAndFeel());
    prompt->addTextEditor ("name", initialName, "Nome:");
    // The framework would focus the first button; the user expects to type the
    // name at once (the buttons keep their return and escape keys).
    prompt->getTextEditor ("name")->setExplicitFocusOrder (1);
    prompt->addButton ("SALVA", 1, juce::KeyPress (juce::KeyPress::returnKey));
    prompt->addButton ("Annulla", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const auto serial = ++promptSerial;
    juce::Component::SafePointer<Button> safe (this);
    prompt->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safe, serial] (int result)
                             {
                                 if (safe != nullptr)
                                     safe->promptFinished (serial, result);
                             }),
                             false);
}

void Button::promptFinished (int serial, int result)
{
    // A prompt replaced by a newer one also finishes (with 0); it must leave the
    // newer one alone.
    if (prompt == nullptr || serial != promptSerial)
        return;

    const auto text = prompt->getTextEditorContents ("name").trim();

    // The window is still running this callback: destroy it later.
    juce::Component::SafePointer<Button> safe (this);
    juce::MessageManager::callAsync ([safe, serial]
    {
        if (safe != nullptr && serial == safe->promptSerial)
            safe->prompt.reset();
    });

    if (result == 1 && text.isNotEmpty() && save (processor, plugin, text))
        currentName (processor) = legalName (text);
}
} // namespace zqpresets
