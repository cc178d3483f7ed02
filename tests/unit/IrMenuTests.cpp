#include "PluginProcessor.h"
#include "ir/IrMenu.h"
#include "MenuText.h"
#include "TempHome.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using testing_support::linesOf;
using testing_support::rawParam;
using testing_support::setParam;
using Lines = std::vector<std::string>;

namespace
{
const std::string commands[] = { "----", "100000 Carica un file...", "100001 Apri la cartella ZQ IR" };

/** A factory and a user folder under a temporary root, made only when a test asks. */
class IrMenuListing : public ::testing::Test
{
protected:
    testing_support::TempHome root;
    juce::File factory = root.path().getChildFile ("factory");
    juce::File user = root.path().getChildFile ("user");

    static void touch (const juce::File& folder, const juce::String& relativePath)
    {
        ASSERT_TRUE (folder.getChildFile (relativePath).create().wasOk());
    }

    Lines menuFor (int engine = 0, const juce::File& current = {}) const
    {
        return linesOf (aur::describeIrMenu (engine, factory, user, current).entries);
    }

    static Lines withCommands (Lines lines)
    {
        lines.insert (lines.end(), std::begin (commands), std::end (commands));
        return lines;
    }
};
} // namespace

// The notice names where the factory responses come from on this platform.
#if JUCE_MAC
const std::string noIrNotice = "-1 Nessuna IR: installa le IR di fabbrica dal PKG [disabled]";
#else
const std::string noIrNotice = "-1 Nessuna IR: installa le IR di fabbrica dal pacchetto [disabled]";
#endif

TEST_F (IrMenuListing, NeitherFolderGivesOnlyTheNoticeAndTheCommands)
{
    EXPECT_EQ (menuFor(), withCommands ({
        "header IR del motore 1",
        noIrNotice }));
}

TEST_F (IrMenuListing, HeaderNamesTheEngineAsTheUserCountsIt)
{
    EXPECT_EQ (menuFor (1).front(), "header IR del motore 2");
}

TEST_F (IrMenuListing, EmptyFactoryFolderShowsAnEmptySubmenuAndEmptyUserFolderNone)
{
    ASSERT_TRUE (factory.createDirectory());
    ASSERT_TRUE (user.createDirectory());

    EXPECT_EQ (menuFor(), withCommands ({ "header IR del motore 1", "submenu IR di fabbrica" }));
}

TEST_F (IrMenuListing, UnderscoreAndHiddenFoldersAreSkipped)
{
    touch (user, "_old/Hall.wav");
    touch (user, ".cache/Plate.wav");

    EXPECT_EQ (menuFor(), withCommands ({ "header IR del motore 1" }));
}

TEST_F (IrMenuListing, OnlyTheListedPatternsShowAndNamesLoseTheirExtension)
{
    for (auto name : { "hall.WAV", "hall.flac", "._hall.wav", "plate.aif", "room.AIFF", "spring.aiff", "notes.txt" })
        touch (user, name);

    EXPECT_EQ (menuFor(), withCommands ({
        "header IR del motore 1",
        "submenu Le mie IR (Musica > ZQ IR)",
        "  1 ._hall",
        "  2 hall",
        "  3 plate",
        "  4 room",
        "  5 spring" }));
}

TEST_F (IrMenuListing, SubfoldersComeFirstInCaseInsensitiveOrderAndTakeTheLowerIds)
{
    touch (factory, "top.wav");
    touch (factory, "beta/b1.wav");
    touch (factory, "Alpha/a2.wav");
    touch (factory, "Alpha/a1.wav");
    touch (factory, "Alpha/Inner/i1.wav");
    ASSERT_TRUE (factory.getChildFile ("Empty/Deeper").createDirectory());

    EXPECT_EQ (menuFor(), withCommands ({
        "header IR del motore 1",
        "submenu IR di fabbrica",
        "  submenu Alpha",
        "    submenu Inner",
        "      1 i1",
        "    2 a1",
        "    3 a2",
        "  submenu beta",
        "    4 b1",
        "  5 top" }));
}

TEST_F (IrMenuListing, SixLevelsDeepShowAndSevenDoNot)
{
    touch (user, "1/2/3/4/5/6/six.wav");
    touch (user, "1/2/3/4/5/6/7/seven.wav");

    EXPECT_EQ (menuFor(), withCommands ({
        "header IR del motore 1",
        "submenu Le mie IR (Musica > ZQ IR)",
        "  submenu 1",
        "    submenu 2",
        "      submenu 3",
        "        submenu 4",
        "          submenu 5",
        "            submenu 6",
        "              1 six" }));
}

TEST_F (IrMenuListing, FactoryIdsPrecedeUserIdsAndEachIdIsItsFile)
{
    for (auto name : { "A.wav", "B.wav", "C.wav" })
        touch (factory, name);
    for (auto name : { "Mine 1.wav", "Mine 2.wav" })
        touch (user, name);

    const auto menu = aur::describeIrMenu (0, factory, user, {});
    EXPECT_EQ (linesOf (menu.entries), withCommands ({
        "header IR del motore 1",
        "submenu IR di fabbrica", "  1 A", "  2 B", "  3 C",
        "submenu Le mie IR (Musica > ZQ IR)", "  4 Mine 1", "  5 Mine 2" }));

    ASSERT_EQ (menu.files->size(), 5);
    EXPECT_EQ ((*menu.files)[3], user.getChildFile ("Mine 1.wav"));
    EXPECT_EQ ((*menu.files)[4], user.getChildFile ("Mine 2.wav"));
}

TEST_F (IrMenuListing, CurrentFileIsTickedWhateverItsLetterCase)
{
    touch (user, "Halls/Big Hall.wav");
    touch (user, "Halls/Small Hall.wav");
    const auto current = juce::File (user.getChildFile ("HALLS/big hall.WAV").getFullPathName());

    EXPECT_EQ (menuFor (0, current), withCommands ({
        "header IR del motore 1",
        "submenu Le mie IR (Musica > ZQ IR)",
        "  submenu Halls",
        "    1 Big Hall [ticked]",
        "    2 Small Hall" }));
}

TEST (IrMenuFolders, UserFolderIsZqIrInTheMusicFolder)
{
    testing_support::TempHome home;
    EXPECT_EQ (aur::userIrFolder(), home.path().getChildFile ("Music/ZQ IR"));
}

//==============================================================================
namespace
{
struct ActionCase
{
    int id;
    aur::IrMenuAction action;
};

std::ostream& operator<< (std::ostream& os, const ActionCase& c) { return os << "id " << c.id; }

class IrMenuResult : public ::testing::TestWithParam<ActionCase> {};
} // namespace

TEST_P (IrMenuResult, IdMapsToItsAction)
{
    EXPECT_EQ (aur::actionFor (GetParam().id, 5), GetParam().action);
}

INSTANTIATE_TEST_SUITE_P (Ids, IrMenuResult, ::testing::Values (
    ActionCase { 0, aur::IrMenuAction::nothing },
    ActionCase { -1, aur::IrMenuAction::nothing },
    ActionCase { 1, aur::IrMenuAction::useFile },
    ActionCase { 5, aur::IrMenuAction::useFile },
    ActionCase { 6, aur::IrMenuAction::nothing },
    ActionCase { 99999, aur::IrMenuAction::nothing },
    ActionCase { 100000, aur::IrMenuAction::chooseFile },
    ActionCase { 100001, aur::IrMenuAction::openFolder },
    ActionCase { 100002, aur::IrMenuAction::nothing }));

//==============================================================================
namespace
{
/** What a host hears from the processor, one line per event. */
class HostLog : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        events.push_back ("change " + name (p, index) + " " + p->getParameters()[index]->getText (value, 32).toStdString());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override { events.push_back ("begin " + name (p, index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override { events.push_back ("end " + name (p, index)); }

    std::vector<std::string> events;

private:
    static std::string name (juce::AudioProcessor* p, int index)
    {
        return dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->getParameterID().toStdString();
    }
};
} // namespace

// Choosing a file on another machine switches to IMPULSE playing the file as it
// is: ATTACK (P1) and REVERSE (P2) go to 0, each knob that moves in a gesture
// of its own after the machine's, so a host records and undoes each.
struct ChoiceCase
{
    const char* name;
    float p1, p2;   // before the choice
    Lines events;   // what the host hears
};

std::ostream& operator<< (std::ostream& os, const ChoiceCase& c) { return os << c.name; }

class IrMenuChoiceOnAnotherMachine : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P (IrMenuChoiceOnAnotherMachine, SwitchesToImpulsePlayingForwardInOneGestureEach)
{
    const auto& c = GetParam();
    AurevoProcessor p;
    setParam (p, "e2_type", 1.0f);
    setParam (p, "e2_p1", c.p1);
    setParam (p, "e2_p2", c.p2);
    HostLog host;
    p.addListener (&host);

    aur::useIrFile (p, 1, juce::File ("/irs/Big Hall.wav"));
    p.removeListener (&host);

    EXPECT_EQ (p.getIrFile (1), juce::File ("/irs/Big Hall.wav"));
    EXPECT_EQ (juce::roundToInt (rawParam (p, "e2_type")), AurevoProcessor::impulseMachine);
    EXPECT_EQ (rawParam (p, "e2_p1"), 0.0f);
    EXPECT_EQ (rawParam (p, "e2_p2"), 0.0f);
    EXPECT_EQ (host.events, c.events);
    EXPECT_EQ (p.getIrFile (0), juce::File()); // the other engine keeps its (empty) choice
    EXPECT_EQ (rawParam (p, "e1_p1"), 0.5f);
    EXPECT_EQ (rawParam (p, "e1_p2"), 0.5f);
}

INSTANTIATE_TEST_SUITE_P (IrMenuChoice, IrMenuChoiceOnAnotherMachine, ::testing::Values (
    ChoiceCase { "KnobsAtTheirDefaults", 0.5f, 0.5f,
                 { "begin e2_type", "change e2_type IMPULSE", "end e2_type",
                   "begin e2_p1", "change e2_p1 0%", "end e2_p1",
                   "begin e2_p2", "change e2_p2 0%", "end e2_p2" } },
    ChoiceCase { "AttackAlreadyAtZero", 0.0f, 0.8f,
                 { "begin e2_type", "change e2_type IMPULSE", "end e2_type",
                   "begin e2_p2", "change e2_p2 0%", "end e2_p2" } },
    ChoiceCase { "BothAlreadyAtZero", 0.0f, 0.0f,
                 { "begin e2_type", "change e2_type IMPULSE", "end e2_type" } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (IrMenuChoice, FileChosenOnImpulseChangesOnlyTheFile)
{
    AurevoProcessor p;
    setParam (p, "e1_type", 5.0f);
    p.setIrFile (0, juce::File ("/irs/Old.wav"));
    HostLog host;
    p.addListener (&host);

    aur::useIrFile (p, 0, juce::File ("/irs/New.wav"));
    p.removeListener (&host);

    EXPECT_EQ (p.getIrFile (0), juce::File ("/irs/New.wav"));
    EXPECT_EQ (juce::roundToInt (rawParam (p, "e1_type")), AurevoProcessor::impulseMachine);
    EXPECT_TRUE (host.events.empty());
    EXPECT_EQ (rawParam (p, "e1_p1"), 0.5f) << "an IMPULSE engine keeps its ATTACK";
    EXPECT_EQ (rawParam (p, "e1_p2"), 0.5f) << "and its REVERSE";
}
