#include "PluginProcessor.h"
#include "sounds/SoundButton.h"
#include "sounds/SoundFiles.h"
#include "sounds/SoundMenu.h"
#include "TempHome.h"
#include "TestAccess.h"
#include "TestHelpers.h"
#include "GuiSupport.h"

#include <gtest/gtest.h>

using testing_support::pumpMessages;
using testing_support::pumpUntil;
using zqpresets::SoundButtonTestAccess;

namespace
{
const juce::String plugin ("ZQ-Aurevo");

/** The name prompt is a desktop window of its own, so these tests need a display
    (scripts/test.sh gives them Xvfb). Input arrives through the window's peer, as
    the desktop would deliver it. */
class SoundPrompt : public ::testing::Test
{
protected:
    testing_support::TempHome home;
    AurevoProcessor processor;
    std::unique_ptr<zqpresets::Button> button = std::make_unique<zqpresets::Button> (processor, plugin);

    void SetUp() override
    {
        if (! testing_support::hasDisplay())
            GTEST_SKIP() << "these tests open windows: run them under xvfb-run";
        testing_support::tolerateXErrors();
    }

    void TearDown() override { zqpresets::currentName (processor) = {}; }

    juce::AlertWindow* prompt() { return SoundButtonTestAccess::prompt (*button); }

    juce::AlertWindow& open (const juce::String& initialName)
    {
        SoundButtonTestAccess::askName (*button, initialName);
        auto* w = prompt();
        pumpUntil ([w] { return w->getTextEditor ("name")->hasKeyboardFocus (false); });
        return *w;
    }

    static void press (juce::AlertWindow& w, const juce::KeyPress& key)
    {
        ASSERT_NE (w.getPeer(), nullptr);
        w.getPeer()->handleKeyPress (key);
    }

    juce::StringArray savedSounds() const { return zqpresets::listSounds (plugin); }
};
} // namespace

TEST_F (SoundPrompt, OpensAsTheNamePromptWithTheInitialName)
{
    auto& w = open ("Plate");

    EXPECT_TRUE (w.isCurrentlyModal());
    EXPECT_TRUE (w.isOnDesktop());
    EXPECT_EQ (w.getName(), "Salva suono");
    // The window's description carries its message: it names this platform.
   #if JUCE_MAC
    EXPECT_TRUE (w.getDescription().contains ("Il suono viene salvato sul Mac e lo richiami")) << w.getDescription();
   #else
    EXPECT_TRUE (w.getDescription().contains ("Il suono viene salvato su questo computer e lo richiami"))
        << w.getDescription();
   #endif
    EXPECT_EQ (w.getTextEditorContents ("name"), "Plate");
    EXPECT_FALSE (w.getTextEditor ("name")->getPasswordCharacter() != 0);

    juce::StringArray buttons;
    for (auto* child : w.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.add (b->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ("SALVA", "Annulla"));
}

//==============================================================================
namespace
{
struct Finish
{
    const char* label;
    juce::String typed;
    std::function<void (juce::AlertWindow&)> finish;
    juce::String savedAs;   // empty: nothing may be saved
};

std::ostream& operator<< (std::ostream& os, const Finish& f) { return os << f.label; }

class SoundPromptFinish : public SoundPrompt, public ::testing::WithParamInterface<Finish> {};

void clickButton (juce::AlertWindow& w, const char* text)
{
    for (auto* child : w.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            b->triggerClick();
}

void pressKey (juce::AlertWindow& w, int keyCode)
{
    ASSERT_NE (w.getPeer(), nullptr);
    w.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
}
} // namespace

TEST_P (SoundPromptFinish, SavesOnlyANamedSalvaAndAlwaysCloses)
{
    const auto& c = GetParam();
    auto& w = open ("Old name");
    w.getTextEditor ("name")->setText (c.typed);
    zqpresets::currentName (processor) = "Old name";

    c.finish (w);

    EXPECT_TRUE (pumpUntil ([this] { return prompt() == nullptr; })) << "the prompt must be gone once it has finished";
    if (c.savedAs.isEmpty())
    {
        EXPECT_TRUE (savedSounds().isEmpty());
        EXPECT_EQ (zqpresets::currentName (processor), "Old name");
    }
    else
    {
        EXPECT_EQ (savedSounds(), juce::StringArray (c.savedAs));
        EXPECT_EQ (zqpresets::currentName (processor), c.savedAs);
    }
}

INSTANTIATE_TEST_SUITE_P (Endings, SoundPromptFinish, ::testing::Values (
    Finish { "return_key_saves", "Hall: big", [] (auto& w) { pressKey (w, juce::KeyPress::returnKey); }, "Hall big" },
    Finish { "salva_saves_trimmed", "  Room  ", [] (auto& w) { clickButton (w, "SALVA"); }, "Room" },
    Finish { "salva_with_blank_name", "   ", [] (auto& w) { clickButton (w, "SALVA"); }, "" },
    Finish { "return_with_blank_name", "", [] (auto& w) { pressKey (w, juce::KeyPress::returnKey); }, "" },
    Finish { "escape_cancels", "Plate", [] (auto& w) { pressKey (w, juce::KeyPress::escapeKey); }, "" },
    Finish { "annulla_cancels", "Plate", [] (auto& w) { clickButton (w, "Annulla"); }, "" },
    Finish { "name_with_nothing_legal", "::", [] (auto& w) { clickButton (w, "SALVA"); }, "" }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST_F (SoundPrompt, TypedNameAndReturnSaveTheCurrentState)
{
    testing_support::setParam (processor, "mix", 0.3f);
    auto& w = open ("");
    ASSERT_TRUE (w.getTextEditor ("name")->hasKeyboardFocus (false)) << "the name field takes the typing at once";
    for (auto c : juce::String ("Aula 7"))
        w.getPeer()->handleKeyPress (juce::KeyPress (0, {}, c));
    EXPECT_EQ (w.getTextEditorContents ("name"), "Aula 7");

    press (w, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return prompt() == nullptr; }));

    AurevoProcessor other;
    ASSERT_TRUE (zqpresets::load (other, plugin, "Aula 7"));
    EXPECT_FLOAT_EQ (testing_support::rawParam (other, "mix"), 0.3f);
}

TEST_F (SoundPrompt, NewPromptReplacesTheOldOneAndStaysUsable)
{
    open ("First");
    auto& second = open ("Second");
    pumpMessages (100); // the replaced prompt's late callback runs here

    ASSERT_EQ (prompt(), &second);
    EXPECT_TRUE (second.isCurrentlyModal());

    press (second, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([this] { return prompt() == nullptr; }));
    EXPECT_EQ (savedSounds(), juce::StringArray ("Second"));
}

TEST_F (SoundPrompt, ButtonDestroyedWithThePromptOpenLeavesNothingBehind)
{
    open ("Plate");
    button.reset();
    pumpMessages (100);

    EXPECT_TRUE (savedSounds().isEmpty());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
