/*
 * Drives the IR and sound menus in real desktop windows with simulated key presses, then checks
 * the processor, the recorded folder openings and the files on disk. The files a test needs go
 * into a temporary home; the menu is walked by arrow keys, and the message loop is run between
 * steps because windows and choices arrive asynchronously. The key sequences rely on the order of
 * the menu items, so an entry added or moved in a menu changes which item a test picks.
 */
#include "PluginProcessor.h"
#include "FolderReveal.h"
#include "IrMenu.h"
#include "sounds/SoundButton.h"
#include "sounds/SoundFiles.h"
#include "TempHome.h"
#include "TestAccess.h"
#include "TestHelpers.h"
#include "GuiSupport.h"

#include <gtest/gtest.h>

#include <map>

using testing_support::pumpMessages;
using testing_support::pumpUntil;
using testing_support::rawParam;

namespace
{

// Global because recordOpen is a free function with no fixture to write to. It outlives each test,
// so SetUp empties it.
std::vector<juce::File> opened;
void recordOpen (const juce::File& f) { opened.push_back (f); }

/** A window on the desktop holding the buttons the menus hang from, a separate
    component standing in for the editor that owns the IR menu (so a test can
    remove it while the menu stays up), and keys sent to the newest desktop
    window (the menu, or its open submenu) as the desktop would. */
class MenuWindows : public ::testing::Test
{
protected:
    // Declared before the processor, so the temporary home is in place when the processor is
    // constructed and is still there when it is destroyed.
    testing_support::TempHome home;
    AurevoProcessor processor;
    juce::Component window;
    juce::TextButton anchor { "SCEGLI IR" };
    // Never put on the desktop, so it does not count as a window in menuIsOpen() and destroying it
    // leaves that count alone.
    std::unique_ptr<juce::Component> owner = std::make_unique<juce::Component>();
    std::unique_ptr<juce::FileChooser> chooser;
    aur::FolderOpener previousOpener = nullptr;

    void SetUp() override
    {
        if (! testing_support::hasDisplay())
            GTEST_SKIP() << "these tests open windows: run them under xvfb-run";
        testing_support::tolerateXErrors();
        // Swapped in only after the display check: a skipped test has changed nothing that
        // TearDown would need to put back.
        previousOpener = std::exchange (aur::folderOpener(), recordOpen);
        opened.clear();

        window.setBounds (0, 0, 300, 200);
        anchor.setBounds (10, 10, 100, 24);
        window.addAndMakeVisible (anchor);
        window.addToDesktop (0);
        window.setVisible (true);

        // A menu closes when the application loses the keyboard; start focused,
        // as an editor the user just clicked in is.
        window.setWantsKeyboardFocus (true);
        window.grabKeyboardFocus();
        // Focus is granted by an X event, so it has to be waited for. The argument true also
        // accepts focus held by a child such as the anchor.
        ASSERT_TRUE (pumpUntil ([this] { return window.hasKeyboardFocus (true); }));
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped. previousOpener is still null then,
        // and restoring it would wipe out the real opener.
        if (IsSkipped())
            return;
        juce::PopupMenu::dismissAllActiveMenus();
        // Dismissed menus close through the message loop; their windows must be gone before the
        // members they hang from are destroyed.
        pumpUntil ([this] { return ! menuIsOpen(); });
        aur::folderOpener() = previousOpener;
        zqpresets::currentName (processor) = {};
    }

    /** Any desktop window besides ours is the menu or one of its submenus. */
    bool menuIsOpen() const { return juce::Desktop::getInstance().getNumComponents() > 1; }

    // A failed ASSERT here returns from this helper only, and the calling test carries on. The
    // pump at the end lets the menu act on the key before the next one is sent.
    void key (int code)
    {
        ASSERT_TRUE (menuIsOpen());
        auto& desktop = juce::Desktop::getInstance();
        auto* top = desktop.getComponent (desktop.getNumComponents() - 1);
        ASSERT_NE (top->getPeer(), nullptr);
        top->getPeer()->handleKeyPress (juce::KeyPress (code));
        pumpMessages (20);
    }

    /** Opens the highlighted submenu and waits for its window. */
    void openSubmenu()
    {
        // Counted before the key is sent, because menuIsOpen() already holds for the parent menu:
        // with our window and one menu the count is 2, and the submenu makes it 3.
        const int windows = juce::Desktop::getInstance().getNumComponents();
        key (juce::KeyPress::rightKey);
        ASSERT_TRUE (pumpUntil ([windows] { return juce::Desktop::getInstance().getNumComponents() > windows; }));
    }

    void openIrMenu (int engine)
    {
        aur::showIrMenu (*owner, processor, engine, &anchor, chooser);
        ASSERT_TRUE (pumpUntil ([this] { return menuIsOpen(); }));
    }
};
} // namespace

// Engine indexes start at 0 and parameter ids at 1, so engine 1 here is "e2" in the ids.
TEST_F (MenuWindows, ChoosingAUserFileFromTheLiveMenuSwitchesTheEngineToImpulse)
{
    const auto file = aur::userIrFolder().getChildFile ("Cave.wav");
    ASSERT_TRUE (file.create().wasOk());
    testing_support::setParam (processor, "e2_type", 1.0f);

    // header (not selectable), "Le mie IR" submenu, its one file
    openIrMenu (1);
    key (juce::KeyPress::downKey);
    openSubmenu();
    key (juce::KeyPress::returnKey);
    // The result can be ignored: if the wait runs out, the expectation below fails and shows the
    // file that was found.
    pumpUntil ([this] { return processor.getIrFile (1) != juce::File(); });

    EXPECT_EQ (processor.getIrFile (1), file);
    EXPECT_EQ (juce::roundToInt (rawParam (processor, "e2_type")), AurevoProcessor::impulseMachine);
    EXPECT_EQ (processor.getIrFile (0), juce::File());
}

TEST_F (MenuWindows, FactoryLibraryOfTheTestsOwnComesFirstInTheLiveMenu)
{
    const auto factoryFile = home.factoryFolder().getChildFile ("Sale/Sala.wav");
    ASSERT_TRUE (factoryFile.create().wasOk());
    // Gives the user submenu something to show as well, so that reaching the factory file with the
    // first down key proves the order.
    ASSERT_TRUE (aur::userIrFolder().getChildFile ("Cave.wav").create().wasOk());
    // Stops the test early if the processor looks anywhere but in the temporary home, where an
    // installed library could change the menu.
    ASSERT_EQ (AurevoProcessor::factoryIrFolder(), home.factoryFolder());

    // header, "IR di fabbrica", its "Sale", its one file
    openIrMenu (0);
    key (juce::KeyPress::downKey);
    openSubmenu();
    // Opening a submenu with the right key already highlights its first item; "Sale" is the only
    // one, so the down key wraps round to it again.
    key (juce::KeyPress::downKey);
    openSubmenu();
    key (juce::KeyPress::returnKey);
    pumpUntil ([this] { return processor.getIrFile (0) != juce::File(); });

    EXPECT_EQ (processor.getIrFile (0), factoryFile);
}

TEST_F (MenuWindows, ChoosingAFactoryFileFromTheLiveMenuSetsAttackAndReverseToZeroAsGestures)
{
    const auto factory = home.factoryFolder();
    const auto file = factory.getChildFile ("Sala.wav");
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_EQ (AurevoProcessor::factoryIrFolder(), factory);

    // Counts gesture begins and ends by parameter index, so a missing, doubled or unbalanced
    // gesture shows up as a number other than 1.
    struct Gestures : juce::AudioProcessorListener
    {
        // The two change callbacks are pure virtual in the listener and must be defined, though
        // only gestures matter here.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
        std::map<int, int> begins, ends;
    } host;
    processor.addListener (&host);

    // header (not selectable), "IR di fabbrica" submenu, its one file
    openIrMenu (0);
    key (juce::KeyPress::downKey);
    openSubmenu();
    key (juce::KeyPress::returnKey);
    pumpUntil ([this] { return processor.getIrFile (0) != juce::File(); });
    // The listener is a local destroyed before the processor, which would otherwise keep a
    // dangling pointer to it.
    processor.removeListener (&host);

    EXPECT_EQ (processor.getIrFile (0), file);
    EXPECT_EQ (juce::roundToInt (rawParam (processor, "e1_type")), AurevoProcessor::impulseMachine);
    for (const char* id : { "e1_type", "e1_p1", "e1_p2" })
    {
        SCOPED_TRACE (id);
        const auto index = processor.parameters.getParameter (id)->getParameterIndex();
        EXPECT_EQ (host.begins[index], 1);
        EXPECT_EQ (host.ends[index], 1);
    }
    EXPECT_EQ (rawParam (processor, "e1_p1"), 0.0f);
    EXPECT_EQ (rawParam (processor, "e1_p2"), 0.0f);
    // Looking up an index above adds an empty entry if it was missing, but that has already failed
    // the count of 1. A size of 3 therefore leaves no room for a fourth parameter.
    EXPECT_EQ (host.begins.size(), 3u) << "no other parameter is touched";
}

TEST_F (MenuWindows, OpenFolderFromTheLiveMenuCreatesTheUserFolder)
{
    openIrMenu (0);
    key (juce::KeyPress::upKey); // the last item
    key (juce::KeyPress::returnKey);
    pumpUntil ([] { return ! opened.empty(); });

    EXPECT_TRUE (aur::userIrFolder().isDirectory());
    // Comparing the whole list also catches a folder opened twice.
    EXPECT_EQ (opened, std::vector<juce::File> { aur::userIrFolder() });
}

TEST_F (MenuWindows, ChoiceMadeAfterTheEditorIsGoneDoesNothing)
{
    ASSERT_TRUE (aur::userIrFolder().getChildFile ("Cave.wav").create().wasOk());
    const auto typeBefore = rawParam (processor, "e1_type");
    openIrMenu (0);
    key (juce::KeyPress::downKey);
    openSubmenu();
    // Only the owner goes; the anchor and the submenu stay, and key() asserts that a menu is still
    // open. The return key therefore makes a real choice whose callback finds its owner gone.
    owner.reset();
    key (juce::KeyPress::returnKey);
    // Nothing is expected to happen, so there is no condition to wait for, just a fixed time in
    // which a wrong change could appear.
    pumpMessages (50);

    EXPECT_EQ (processor.getIrFile (0), juce::File());
    EXPECT_EQ (rawParam (processor, "e1_type"), typeBefore);
}

TEST_F (MenuWindows, SoundButtonFirstItemOpensThePromptWithTheCurrentName)
{
    zqpresets::Button button (processor, "ZQ-Aurevo");
    button.setBounds (120, 10, 80, 24);
    window.addAndMakeVisible (button);
    zqpresets::currentName (processor) = "Plate";

    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return menuIsOpen(); }));
    key (juce::KeyPress::downKey); // "Salva come nuovo suono..." follows the header
    key (juce::KeyPress::returnKey);

    // The prompt appears some time after the choice, and the pointer must be non-null before its
    // text field is read.
    ASSERT_TRUE (pumpUntil ([&] { return zqpresets::SoundButtonTestAccess::prompt (button) != nullptr; }));
    EXPECT_EQ (zqpresets::SoundButtonTestAccess::prompt (button)->getTextEditorContents ("name"), "Plate");
}

TEST_F (MenuWindows, SoundChoiceMadeAfterTheButtonIsGoneDoesNothing)
{
    auto button = std::make_unique<zqpresets::Button> (processor, "ZQ-Aurevo");
    window.addAndMakeVisible (*button);
    button->setBounds (120, 10, 80, 24);

    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return menuIsOpen(); }));
    key (juce::KeyPress::upKey); // "Apri la cartella dei suoni"
    button.reset();
    key (juce::KeyPress::returnKey);
    pumpMessages (50);

    EXPECT_TRUE (opened.empty());
    // A handler that ran after the button's end could leave a folder behind even without opening
    // it, so both traces are checked.
    EXPECT_FALSE (zqpresets::folderFor ("ZQ-Aurevo").exists());
}

TEST_F (MenuWindows, AFactorySoundIsChosenThroughItsMachinesSubmenu)
{
    // One factory sound, a HALL at 80 % DECAY, where the package would put it.
    AurevoProcessor maker;
    // A second processor makes the sound, so the one under test keeps its own decay until the
    // sound is loaded. setValueNotifyingHost takes a normalised value; the check at the end
    // expects 0.8 as the raw value too.
    maker.parameters.getParameter ("e1_decay")->setValueNotifyingHost (0.8f);
    const auto file = home.factoryFolder().getSiblingFile ("suoni").getChildFile ("HALL").getChildFile ("Prova.zqsuono");
    ASSERT_TRUE (zqpresets::writeSoundFile (maker, "ZQ-Aurevo", "Prova", file));

    zqpresets::Button button (processor, "ZQ-Aurevo");
    button.setBounds (120, 10, 80, 24);
    window.addAndMakeVisible (button);

    // header, "Salva come nuovo suono...", "Suoni di fabbrica" > HALL > Prova
    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return menuIsOpen(); }));
    key (juce::KeyPress::downKey);
    key (juce::KeyPress::downKey);
    openSubmenu();
    // No down key in between: the first call opens the factory sounds with HALL highlighted, the
    // second opens HALL with "Prova" highlighted.
    openSubmenu();
    key (juce::KeyPress::returnKey);
    ASSERT_TRUE (pumpUntil ([this] { return zqpresets::currentName (processor).isNotEmpty(); }));

    EXPECT_EQ (zqpresets::currentName (processor), "Prova");
    EXPECT_FLOAT_EQ (rawParam (processor, "e1_decay"), 0.8f);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (zqpresets::folderFor ("ZQ-Aurevo").exists()) << "nothing is written for the user";
}
