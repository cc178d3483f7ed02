/*
 * Checks the impulse response menu from folder walk to chosen file. describeIrMenu turns the
 * factory and user folders into entries plus a list of files, which linesOf renders as text with
 * two spaces of indent per level, so a whole menu is compared at once. actionFor then maps a
 * picked id to an action, and useIrFile applies a file to an engine while a listener logs what a
 * host would hear. The later folder tests pass in their own FolderScan to limit how many entries
 * are read and to count them. File ids start at 1 and run on from the factory folder into the user
 * folder.
 */
#include "PluginProcessor.h"
#include "IrMenu.h"
#include "MenuText.h"
#include "TempHome.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::linesOf;
using testing_support::rawParam;
using testing_support::setParam;
using Lines = std::vector<std::string>;

namespace
{
// The tail that each expected menu here ends with. The two ids lie far above the file ids, and
// actionFor recognises them by value.
const std::string commands[] = { "----", "100000 Carica un file...", "100001 Apri la cartella ZQ IR" };

/** A factory and a user folder under a temporary root, made only when a test asks. */
class IrMenuListing : public ::testing::Test
{
protected:
    // Must stay declared before the two folders: members are initialised in declaration order and
    // both paths are built from this one.
    testing_support::TempHome root;
    juce::File factory = root.path().getChildFile ("factory");
    juce::File user = root.path().getChildFile ("user");

    // Creating the file also creates the folders above it. A failed ASSERT returns from this
    // helper only, so the calling test runs on and then fails on its menu.
    static void touch (const juce::File& folder, const juce::String& relativePath)
    {
        ASSERT_TRUE (folder.getChildFile (relativePath).create().wasOk());
    }

    // With the default empty file as current, no entry is ticked.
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
// The id is negative, which actionFor maps to nothing, and the entry is disabled as well.
const std::string noIrNotice = "-1 Nessuna IR: installa le IR di fabbrica dal pacchetto [disabled]";
#endif

// The notice depends on both folders being absent, not on there being no files: the next tests
// have folders without a usable file and expect no notice.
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

// The user folder exists but everything in it is skipped, so it gets no submenu, just like an
// empty one.
TEST_F (IrMenuListing, UnderscoreAndHiddenFoldersAreSkipped)
{
    touch (user, "_old/Hall.wav");
    touch (user, ".cache/Plate.wav");

    EXPECT_EQ (menuFor(), withCommands ({ "header IR del motore 1" }));
}

// Extensions match in either case. The leading dot that hides a folder does not hide a file, so
// ._hall is listed, while notes.txt and hall.flac add no line.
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

// Ids are handed out depth first, a folder's subfolders before its own files, so Inner's file
// takes 1 ahead of a1 and top.wav comes last. A branch without any file, such as Empty/Deeper,
// gets no submenu.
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

// Levels are counted below the root: the file in folder 6 is listed, while folder 7 is left out
// without a line to say so.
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

    // The file for an id sits at index id - 1. Three factory files take ids 1 to 3, so the first
    // user file has id 4 and index 3.
    ASSERT_EQ (menu.files->size(), 5);
    EXPECT_EQ ((*menu.files)[3], user.getChildFile ("Mine 1.wav"));
    EXPECT_EQ ((*menu.files)[4], user.getChildFile ("Mine 2.wav"));
}

TEST_F (IrMenuListing, CurrentFileIsTickedWhateverItsLetterCase)
{
    touch (user, "Halls/Big Hall.wav");
    touch (user, "Halls/Small Hall.wav");
    // Differs from the file on disk only in case, in the folder, the name and the extension. The
    // tick must ignore case even where the file system does not.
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
    // Has to exist before userIrFolder is called, since the expected path lies under this
    // temporary home.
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
    // The 5 is the number of listed files, so ids 1 to 5 choose a file and 6 is already past the
    // end.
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
        // Logs the parameter's own text for the value instead of the raw number, so an expected
        // line reads "change e2_type IMPULSE".
        events.push_back ("change " + name (p, index) + " " + p->getParameters()[index]->getText (value, 32).toStdString());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override { events.push_back ("begin " + name (p, index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override { events.push_back ("end " + name (p, index)); }

    std::vector<std::string> events;

private:
    static std::string name (juce::AudioProcessor* p, int index)
    {
        // Plain AudioProcessorParameter has no getParameterID, hence the cast. Logging ids instead
        // of indices keeps the expected lines valid when parameters are reordered.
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
    // The complete log in order; an extra, missing or swapped event fails the case.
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
    // Added only now, so the three set-up changes above stay out of the log.
    p.addListener (&host);

    // The path need not exist: what is checked is the stored choice and the parameters, and
    // nothing here loads the file.
    aur::useIrFile (p, 1, juce::File ("/irs/Big Hall.wav"));
    // The log is declared after the processor and so is destroyed first; the processor must not
    // keep a pointer to it.
    p.removeListener (&host);

    EXPECT_EQ (p.getIrFile (1), juce::File ("/irs/Big Hall.wav"));
    // The raw value is a float, so it is rounded before being compared with the machine's index.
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

// On an engine that is already IMPULSE the knobs belong to the user's sound, so replacing the file
// sends the host no event and leaves both at 0.5.
TEST (IrMenuChoice, FileChosenOnImpulseChangesOnlyTheFile)
{
    AurevoProcessor p;
    // This is the IMPULSE machine by number: the test later expects the type to equal
    // impulseMachine with no event logged.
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

//==============================================================================
// Folders as a careless user or a hostile download leaves them. Each gives its
// menu, and the walk reads a bounded number of entries and folders to get there.
namespace
{
using Make = std::function<void (const juce::File& user)>;

// Does what the fixture's touch does, but as a free function, so the lambdas in the case table can
// call it; touch is a protected member they cannot reach.
void file (const juce::File& folder, const char* relativePath)
{
    ASSERT_TRUE (folder.getChildFile (relativePath).create().wasOk()) << relativePath;
}

/** A name written byte by byte, for names a juce::String cannot hold. */
void rawFile (const juce::File& folder, const std::string& name)
{
    const auto path = folder.getFullPathName().toStdString() + "/" + name;
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
    // Returns on failure, so close is never given a negative descriptor.
    ASSERT_GE (fd, 0) << path;
    ::close (fd);
}

// The target is stored as written and resolved from the folder that holds the link: "." is that
// folder itself, and "../B" inside A leads to its sibling B. It need not exist, which allows
// dangling links and links to themselves.
void link (const juce::File& folder, const char* relativePath, const char* target)
{
    const auto path = folder.getChildFile (relativePath);
    ASSERT_TRUE (path.getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink (target, path.getFullPathName().toRawUTF8()), 0) << relativePath;
}

void manyFiles (const juce::File& folder, int count)
{
    ASSERT_TRUE (folder.createDirectory());
    // Starting at 100000 keeps each number six digits long, so alphabetical order equals numeric
    // order for up to 900000 files.
    for (int i = 0; i < count; ++i)
        rawFile (folder, "ir" + std::to_string (100000 + i) + ".wav");
}

struct HostileFolder
{
    const char* label;
    Make make;
    int maxEntries;
    Lines expected;        // the user submenu and what follows it
    // Real folders opened, counting the user folder itself.
    int foldersRead;
    // Directory entries of any sort, including links and files that are not listed. A folder with
    // a.wav and one link counts 2.
    int entriesRead;
};

std::ostream& operator<< (std::ostream& os, const HostileFolder& c) { return os << c.label; }

class IrMenuHostileFolders : public IrMenuListing, public ::testing::WithParamInterface<HostileFolder> {};
} // namespace

TEST_P (IrMenuHostileFolders, GiveTheirMenuReadingEachRealFolderOnce)
{
    const auto& c = GetParam();
    ASSERT_TRUE (user.createDirectory());
    c.make (user);

    // Made here and passed in, so that its counters can be read after the menu is built.
    aur::FolderScan scan (c.maxEntries);
    const auto menu = aur::describeIrMenu (0, factory, user, {}, scan);

    Lines expected { "header IR del motore 1" };
    expected.insert (expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ (linesOf (menu.entries), withCommands (expected));
    EXPECT_EQ (scan.foldersRead(), c.foldersRead);
    EXPECT_EQ (scan.entriesRead(), c.entriesRead);

    // Whatever is listed, the loader has a reader for.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& f : *menu.files)
        EXPECT_NE (formats.findFormatForFileExtension (f.getFileExtension()), nullptr) << f.getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Walk, IrMenuHostileFolders, ::testing::Values (
    HostileFolder { "link_to_itself",
                    [] (const juce::File& u) { file (u, "a.wav"); link (u, "self", "."); },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  1 a" }, 1, 2 },
    HostileFolder { "two_links_to_itself",
                    [] (const juce::File& u) { file (u, "a.wav"); link (u, "self1", "."); link (u, "self2", "."); },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  1 a" }, 1, 3 },
    HostileFolder { "link_to_the_parent",
                    [] (const juce::File& u) { file (u, "Sub/x.wav"); link (u, "Sub/up", ".."); },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  submenu Sub", "    1 x" }, 2, 3 },
    HostileFolder { "two_folders_linked_to_each_other",
                    [] (const juce::File& u)
                    {
                        // Two entries in the root and two in each folder make 6. The links get no
                        // submenu of their own, so each file appears once, under its real folder.
                        file (u, "A/x.wav"); file (u, "B/y.wav");
                        link (u, "A/to B", "../B"); link (u, "B/to A", "../A");
                    },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  submenu A", "    1 x", "  submenu B", "    2 y" }, 3, 6 },
    HostileFolder { "a_link_sorted_before_the_folder_it_names",
                    [] (const juce::File& u) { file (u, "Zeta/z.wav"); link (u, "Alias", "Zeta"); },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  submenu Zeta", "    1 z" }, 2, 3 },
    HostileFolder { "small_folder_with_five_links_to_itself_below_a_link_to_the_top",
                    [] (const juce::File& u)
                    {
                        // Three entries here and six in small make 9. If links were followed, the
                        // five in small would multiply the walk at each level.
                        file (u, "top.wav"); link (u, "self", ".");
                        file (u, "small/s.wav");
                        for (auto name : { "small/l1", "small/l2", "small/l3", "small/l4", "small/l5" })
                            link (u, name, ".");
                    },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  submenu small", "    1 s", "  2 top" }, 2, 9 },
    HostileFolder { "names_the_loader_cannot_open_or_would_open_elsewhere",
                    [] (const juce::File& u)
                    {
                        file (u, "real.wav");
                        file (u, "Upper.WAV");
                        file (u, "Mixed.Wav");
                        file (u, "back\\slash.wav");                 // a plain character here
                        rawFile (u, "bad\xff\xfe.wav");               // not UTF-8
                        rawFile (u, "over\xc0\xaflong.wav");          // an overlong "/"
                        // A link is listed only if it leads to a real file: this one dangles and
                        // the next names itself, so both are dropped, while alias.wav shows as an
                        // entry of its own.
                        link (u, "gone.wav", "nowhere.wav");
                        link (u, "loop.wav", "loop.wav");
                        link (u, "alias.wav", "real.wav");
                        // Opening a FIFO for reading blocks until something writes to it, so the
                        // name alone must not get it listed.
                        ASSERT_EQ (::mkfifo (u.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0644), 0);
                        // A folder whose name ends in .wav is still a folder: it becomes a submenu
                        // and keeps its full name. Its one file brings the count from 11 to 12.
                        file (u, "folder.wav/inside.wav");
                    },
                    aur::FolderScan::defaultMaxEntries,
                    { "submenu Le mie IR (Musica > ZQ IR)", "  submenu folder.wav", "    1 inside",
                      "  2 alias", "  3 back\\slash", "  4 Mixed", "  5 real", "  6 Upper" }, 2, 12 }),
    [] (const auto& info) { return std::string (info.param.label); });

namespace
{
struct CrowdedFolder
{
    int files;
    int maxEntries;
    int listed;
    bool leftOut;
};

std::ostream& operator<< (std::ostream& os, const CrowdedFolder& c)
{
    return os << c.files << " files, " << c.maxEntries << " entries read";
}

class IrMenuCrowdedFolder : public IrMenuListing, public ::testing::WithParamInterface<CrowdedFolder> {};
} // namespace

TEST_P (IrMenuCrowdedFolder, ListsWhatTheEntriesAllowAndSaysWhenMoreWereLeftOut)
{
    const auto& c = GetParam();
    manyFiles (user, c.files);

    aur::FolderScan scan (c.maxEntries);
    const auto menu = aur::describeIrMenu (0, factory, user, {}, scan);
    const auto lines = linesOf (menu.entries);

    EXPECT_EQ (menu.files->size(), c.listed);
    // Each entry is a listable file here, so the two counts agree. With four files and a limit of
    // 3, the fourth raises the notice without being counted.
    EXPECT_EQ (scan.entriesRead(), c.listed);
    EXPECT_EQ (scan.foldersRead(), 1);
    // Guards the unsigned subtraction below, which would wrap around on a shorter list.
    ASSERT_GE (lines.size(), 4u);
    // The last three lines are the commands, so the fourth from the end is either the notice or
    // the last file. Comparing with leftOut checks both its presence and its absence.
    EXPECT_EQ (lines[lines.size() - 4] == "-2 Troppi file: altre IR non elencate [disabled]", c.leftOut);
}

INSTANTIATE_TEST_SUITE_P (Bounds, IrMenuCrowdedFolder, ::testing::Values (
    CrowdedFolder { 3, 3, 3, false },
    CrowdedFolder { 4, 3, 3, true },
    CrowdedFolder { 100000, aur::FolderScan::defaultMaxEntries, aur::FolderScan::defaultMaxEntries, true }));

// One limit covers both folders and the factory folder is read first. Its three files use it up,
// so the user folder gets no submenu and the notice stands in its place.
TEST_F (IrMenuListing, EntriesAreSharedByBothFoldersSoTheUserFolderMayGoUnread)
{
    manyFiles (factory, 3);
    manyFiles (user, 2);

    aur::FolderScan scan (3);
    EXPECT_EQ (linesOf (aur::describeIrMenu (0, factory, user, {}, scan).entries), withCommands ({
        "header IR del motore 1",
        "submenu IR di fabbrica", "  1 ir100000", "  2 ir100001", "  3 ir100002",
        "-2 Troppi file: altre IR non elencate [disabled]" }));
}

// Reading a folder only once holds within one root. Here both roots are the same real folder, and
// the file is still listed under each, with an id for each.
TEST_F (IrMenuListing, UserFolderLinkedToTheFactoryFolderStillListsIt)
{
    file (factory, "Hall.wav");
    ASSERT_TRUE (user.getParentDirectory().createDirectory());
    // The user folder must not exist yet, since symlink fails when its path is already taken; only
    // the parent is created beforehand.
    ASSERT_EQ (::symlink (factory.getFullPathName().toRawUTF8(), user.getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (menuFor(), withCommands ({
        "header IR del motore 1",
        "submenu IR di fabbrica", "  1 Hall",
        "submenu Le mie IR (Musica > ZQ IR)", "  2 Hall" }));
}
