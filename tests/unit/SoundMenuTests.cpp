#include "PluginProcessor.h"
#include "FolderReveal.h"
#include "sounds/SoundFiles.h"
#include "sounds/SoundMenu.h"
#include "MenuText.h"
#include "TempHome.h"
#include "TestHelpers.h"

#include "FolderScan.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testing_support::linesOf;
using testing_support::rawParam;
using testing_support::setParam;
using Lines = std::vector<std::string>;

namespace
{
const juce::String plugin ("ZQ-Aurevo");

class SoundMenu : public ::testing::Test
{
protected:
    testing_support::TempHome home;
    AurevoProcessor processor;

    void TearDown() override { zqpresets::currentName (processor) = {}; }

    juce::File soundFile (const juce::String& name) const
    {
        return zqpresets::folderFor (plugin).getChildFile (name + ".zqsuono");
    }

    void saveAs (const juce::String& name) { ASSERT_TRUE (zqpresets::save (processor, plugin, name)); }

    Lines menuNow()
    {
        return linesOf (zqpresets::describeMenu (zqpresets::currentName (processor), zqpresets::listSounds (plugin)));
    }

    /** Chooses the item `id` of the menu as it is now. */
    zqpresets::MenuOutcome choose (int id)
    {
        return zqpresets::applyMenuChoice (processor, plugin, id, zqpresets::listSounds (plugin),
                                           zqpresets::currentName (processor));
    }
};

std::vector<juce::File> opened;
void recordOpen (const juce::File& f) { opened.push_back (f); }
} // namespace

TEST_F (SoundMenu, EmptyLibraryReadsItemByItem)
{
    EXPECT_EQ (menuNow(), (Lines {
        "header I miei suoni",
        "1 Salva come nuovo suono...",
        "----",
        "-1 Nessun suono salvato [disabled]",
        "----",
        "4 Apri la cartella dei suoni" }));
}

TEST_F (SoundMenu, NamesComeInNaturalOrderIgnoringCase)
{
    for (auto name : { "Hall 10", "hall 3", "Hall 2" })
        saveAs (name);

    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("Hall 2", "hall 3", "Hall 10"));
    EXPECT_EQ (menuNow(), (Lines {
        "header I miei suoni",
        "1 Salva come nuovo suono...",
        "----",
        "100 Hall 2",
        "101 hall 3",
        "102 Hall 10",
        "----",
        "4 Apri la cartella dei suoni" }));
}

TEST_F (SoundMenu, OnlySoundFilesDirectlyInTheFolderAreListed)
{
    saveAs ("Room");
    const auto folder = zqpresets::folderFor (plugin);
    ASSERT_TRUE (folder.getChildFile ("notes.txt").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("Old/Deep.zqsuono").create().wasOk());

    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("Room"));
}

//==============================================================================
// Overwrite and delete appear only for a current name that is a file, exactly.
namespace
{
struct CurrentCase
{
    const char* label;
    juce::String current;
    Lines expected;
};

std::ostream& operator<< (std::ostream& os, const CurrentCase& c) { return os << c.label; }

class SoundMenuCurrent : public ::testing::TestWithParam<CurrentCase> {};
} // namespace

TEST_P (SoundMenuCurrent, OverwriteAndDeleteOnlyForAnExactMatch)
{
    EXPECT_EQ (linesOf (zqpresets::describeMenu (GetParam().current, juce::StringArray ("Hall 2", "Plate"))),
               GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Names, SoundMenuCurrent, ::testing::Values (
    CurrentCase { "none", "", {
        "header I miei suoni", "1 Salva come nuovo suono...", "----",
        "100 Hall 2", "101 Plate", "----", "4 Apri la cartella dei suoni" } },
    CurrentCase { "exact", "Plate", {
        "header Suono: Plate", "1 Salva come nuovo suono...",
        "2 Sovrascrivi \"Plate\"", "3 Elimina \"Plate\"", "----",
        "100 Hall 2", "101 Plate [ticked]", "----", "4 Apri la cartella dei suoni" } },
    CurrentCase { "other_letter_case", "plate", {
        "header Suono: plate", "1 Salva come nuovo suono...", "----",
        "100 Hall 2", "101 Plate", "----", "4 Apri la cartella dei suoni" } },
    CurrentCase { "no_longer_a_file", "Gone", {
        "header Suono: Gone", "1 Salva come nuovo suono...", "----",
        "100 Hall 2", "101 Plate", "----", "4 Apri la cartella dei suoni" } }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST_F (SoundMenu, LoadingFromTheMenuMakesItTheCurrentSound)
{
    setParam (processor, "mix", 0.25f);
    saveAs ("Hall 2");
    saveAs ("Plate");
    setParam (processor, "mix", 0.9f);

    EXPECT_EQ (choose (100), zqpresets::MenuOutcome::done);
    EXPECT_FLOAT_EQ (rawParam (processor, "mix"), 0.25f);
    EXPECT_EQ (zqpresets::currentName (processor), "Hall 2");
    EXPECT_EQ (menuNow(), (Lines {
        "header Suono: Hall 2", "1 Salva come nuovo suono...",
        "2 Sovrascrivi \"Hall 2\"", "3 Elimina \"Hall 2\"", "----",
        "100 Hall 2 [ticked]", "101 Plate", "----", "4 Apri la cartella dei suoni" }));
}

TEST_F (SoundMenu, SoundThatVanishedOrBrokeAfterListingChangesNothing)
{
    saveAs ("Vanished");
    saveAs ("Broken");
    zqpresets::currentName (processor) = "Plate";
    const auto names = zqpresets::listSounds (plugin);
    ASSERT_TRUE (soundFile ("Vanished").deleteFile());
    ASSERT_TRUE (soundFile ("Broken").replaceWithText ("<ZQSUONO>12.AB</ZQSUONO>"));
    setParam (processor, "mix", 0.9f);

    for (int id : { 100 + names.indexOf ("Vanished"), 100 + names.indexOf ("Broken") })
    {
        zqpresets::applyMenuChoice (processor, plugin, id, names, "Plate");
        EXPECT_EQ (zqpresets::currentName (processor), "Plate");
        EXPECT_FLOAT_EQ (rawParam (processor, "mix"), 0.9f);
    }
}

TEST_F (SoundMenu, OverwriteReplacesTheCurrentSoundAndKeepsItsName)
{
    saveAs ("Plate");
    zqpresets::currentName (processor) = "Plate";
    setParam (processor, "mix", 0.125f);

    EXPECT_EQ (choose (zqpresets::overwriteId), zqpresets::MenuOutcome::done);
    EXPECT_EQ (zqpresets::currentName (processor), "Plate");

    AurevoProcessor other;
    ASSERT_TRUE (zqpresets::load (other, plugin, "Plate"));
    EXPECT_FLOAT_EQ (rawParam (other, "mix"), 0.125f);
}

TEST_F (SoundMenu, OverwriteWritesTheListedFileEvenWhenItsNameIsNotFileLegal)
{
    // A file put there by hand, named with a character typed names lose.
    saveAs ("Plate");
    ASSERT_TRUE (soundFile ("Plate").moveFileTo (soundFile ("Plate, dark")));
    ASSERT_TRUE (zqpresets::load (processor, plugin, "Plate, dark"));
    zqpresets::currentName (processor) = "Plate, dark";
    setParam (processor, "mix", 0.125f);

    choose (zqpresets::overwriteId);

    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("Plate, dark"));
    AurevoProcessor other;
    ASSERT_TRUE (zqpresets::load (other, plugin, "Plate, dark"));
    EXPECT_FLOAT_EQ (rawParam (other, "mix"), 0.125f);
}

TEST_F (SoundMenu, DeleteMovesTheFileToTheTrashAndClearsTheName)
{
    saveAs ("Plate");
    zqpresets::currentName (processor) = "Plate";

    EXPECT_EQ (choose (zqpresets::deleteId), zqpresets::MenuOutcome::done);

    EXPECT_FALSE (soundFile ("Plate").exists());
    const auto trash = home.path().getChildFile (".local/share/Trash");
    EXPECT_TRUE (trash.getChildFile ("files/Plate.zqsuono").existsAsFile());
    const auto record = trash.getChildFile ("info/Plate.zqsuono.trashinfo").loadFileAsString();
    // The home folder's own name needs no escaping; the space in the folder does.
    EXPECT_TRUE (record.startsWith ("[Trash Info]\nPath=" + home.path().getFullPathName()
                                    + "/.config/ZQ/ZQ-Aurevo%20Suoni/Plate.zqsuono\n")) << record;
    EXPECT_TRUE (record.contains ("\nDeletionDate=2"));

    EXPECT_EQ (zqpresets::currentName (processor), "");
    EXPECT_EQ (menuNow().front(), "header I miei suoni");
}

TEST_F (SoundMenu, DeletingTwiceTheSameNameKeepsBothInTheTrash)
{
    for (int round = 0; round < 2; ++round)
    {
        saveAs ("Plate");
        zqpresets::currentName (processor) = "Plate";
        choose (zqpresets::deleteId);
    }
    const auto trashed = home.path().getChildFile (".local/share/Trash/files")
                             .findChildFiles (juce::File::findFiles, false, "*.zqsuono");
    EXPECT_EQ (trashed.size(), 2);
}

TEST_F (SoundMenu, DeletingASoundThatIsAlreadyGoneOnlyClearsTheName)
{
    saveAs ("Other");
    const juce::StringArray names ("Gone", "Other");
    zqpresets::currentName (processor) = "Gone";

    zqpresets::applyMenuChoice (processor, plugin, zqpresets::deleteId, names, "Gone");

    EXPECT_EQ (zqpresets::currentName (processor), "");
    EXPECT_TRUE (soundFile ("Other").existsAsFile());
}

TEST_F (SoundMenu, SaveAsNewAsksForANameAndOpenFolderMakesTheFolder)
{
    EXPECT_EQ (choose (zqpresets::saveNewId), zqpresets::MenuOutcome::askName);

    opened.clear();
    const auto previous = std::exchange (aur::folderOpener(), recordOpen);
    choose (zqpresets::openFolderId);
    aur::folderOpener() = previous;

    EXPECT_TRUE (zqpresets::folderFor (plugin).isDirectory());
    EXPECT_EQ (opened, std::vector<juce::File> { zqpresets::folderFor (plugin) });
}

TEST_F (SoundMenu, IdsOutsideTheMenuDoNothing)
{
    saveAs ("Plate");
    zqpresets::currentName (processor) = "Plate";
    const auto before = testing_support::stateOf (processor);

    for (int id : { -1, 5, 99, 101, 100000 })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (choose (id), zqpresets::MenuOutcome::done);
    }
    EXPECT_EQ (zqpresets::currentName (processor), "Plate");
    EXPECT_TRUE (soundFile ("Plate").existsAsFile());
    EXPECT_EQ (testing_support::stateOf (processor), before);
}

//==============================================================================
// Files put into the sounds folder by hand or by a hostile download: the menu
// lists exactly the names that load, each as the file it was listed from.
namespace
{
void rawFile (const juce::File& folder, const std::string& name, const juce::MemoryBlock& content = {})
{
    const auto path = folder.getFullPathName().toStdString() + "/" + name;
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE (fd, 0) << path;
    if (content.getSize() > 0)
        ASSERT_EQ (::write (fd, content.getData(), content.getSize()), (ssize_t) content.getSize());
    ::close (fd);
}

void link (const juce::File& folder, const char* name, const char* target)
{
    ASSERT_EQ (::symlink (target, folder.getChildFile (name).getFullPathName().toRawUTF8()), 0) << name;
}

class SoundMenuHostileNames : public SoundMenu
{
protected:
    juce::File folder = zqpresets::folderFor (plugin);

    /** The saved sound "Good" and copies of it under names a user cannot type. */
    void SetUp() override
    {
        setParam (processor, "mix", 0.25f);
        saveAs ("Good");
        juce::MemoryBlock good;
        ASSERT_TRUE (soundFile ("Good").loadFileAsData (good));

        rawFile (folder, "Upper.ZQSUONO", good);
        rawFile (folder, "Mixed.ZqSuOnO", good);
        rawFile (folder, "back\\slash.zqsuono", good);
        rawFile (folder, "bad\xff\xfe.zqsuono", good);            // not UTF-8
        rawFile (folder, "over\xc0\xaflong.zqsuono", good);       // an overlong "/"
        rawFile (folder, ".zqsuono", good);                        // no name at all
        link (folder, "gone.zqsuono", "nowhere.zqsuono");
        link (folder, "loop.zqsuono", "loop.zqsuono");
        link (folder, "Alias.zqsuono", "Good.zqsuono");
        ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.zqsuono").getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_TRUE (folder.getChildFile ("folder.zqsuono").createDirectory());
        setParam (processor, "mix", 0.9f);
    }
};
} // namespace

TEST_F (SoundMenuHostileNames, ListsExactlyTheNamesThatLoad)
{
    const auto names = zqpresets::listSounds (plugin);
    // A name with a backslash is refused by name (a separator elsewhere), so it is not listed.
    EXPECT_EQ (names, juce::StringArray ("Alias", "Good", "Mixed", "Upper"));

    for (int i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        setParam (processor, "mix", 0.9f);
        zqpresets::currentName (processor) = {};
        zqpresets::applyMenuChoice (processor, plugin, zqpresets::firstSoundId + i, names, {});
        EXPECT_EQ (zqpresets::currentName (processor), names[i]);
        EXPECT_FLOAT_EQ (rawParam (processor, "mix"), 0.25f);
    }
}

TEST_F (SoundMenuHostileNames, UpperCaseExtensionIsOverwrittenAndDeletedInPlace)
{
    ASSERT_TRUE (zqpresets::load (processor, plugin, "Upper"));
    zqpresets::currentName (processor) = "Upper";
    setParam (processor, "mix", 0.5f);

    choose (zqpresets::overwriteId);
    EXPECT_FALSE (soundFile ("Upper").existsAsFile());   // no second file beside it
    AurevoProcessor other;
    ASSERT_TRUE (zqpresets::load (other, plugin, "Upper"));
    EXPECT_FLOAT_EQ (rawParam (other, "mix"), 0.5f);

    choose (zqpresets::deleteId);
    EXPECT_FALSE (folder.getChildFile ("Upper.ZQSUONO").existsAsFile());
    EXPECT_FALSE (zqpresets::listSounds (plugin).contains ("Upper"));
}

TEST_F (SoundMenu, TwoFilesDifferingOnlyInTheExtensionsCaseAreOneSoundTheLowerCaseOne)
{
    setParam (processor, "mix", 0.25f);
    saveAs ("Hall");
    ASSERT_TRUE (soundFile ("Hall").copyFileTo (zqpresets::folderFor (plugin).getChildFile ("Hall.ZQSUONO")));
    setParam (processor, "mix", 0.75f);
    saveAs ("Hall");

    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("Hall"));
    setParam (processor, "mix", 0.1f);
    ASSERT_TRUE (zqpresets::load (processor, plugin, "Hall"));
    EXPECT_FLOAT_EQ (rawParam (processor, "mix"), 0.75f);
}

//==============================================================================
namespace
{
struct CrowdedSounds
{
    int files;
    int listed;
    bool leftOut;
};

std::ostream& operator<< (std::ostream& os, const CrowdedSounds& c) { return os << c.files << " files"; }

class SoundMenuCrowdedFolder : public SoundMenu, public ::testing::WithParamInterface<CrowdedSounds> {};
} // namespace

TEST_P (SoundMenuCrowdedFolder, ListsAtMostTheEntriesReadAndSaysWhenMoreWereLeftOut)
{
    const auto& c = GetParam();
    const auto folder = zqpresets::folderFor (plugin);
    ASSERT_TRUE (folder.createDirectory());
    for (int i = 0; i < c.files; ++i)
        rawFile (folder, "s" + std::to_string (100000 + i) + ".zqsuono");

    const auto list = zqpresets::readSoundList (plugin);
    EXPECT_EQ (list.names.size(), c.listed);
    EXPECT_EQ (list.incomplete, c.leftOut);

    const auto lines = linesOf (zqpresets::describeMenu ({}, list.names, list.incomplete));
    ASSERT_GE (lines.size(), 3u);
    EXPECT_EQ (lines[lines.size() - 3] == "-2 Troppi file: altri suoni non elencati [disabled]", c.leftOut);
    EXPECT_EQ (lines.back(), "4 Apri la cartella dei suoni");
}

INSTANTIATE_TEST_SUITE_P (Bounds, SoundMenuCrowdedFolder, ::testing::Values (
    CrowdedSounds { aur::FolderScan::defaultMaxEntries, aur::FolderScan::defaultMaxEntries, false },
    CrowdedSounds { aur::FolderScan::defaultMaxEntries + 1, aur::FolderScan::defaultMaxEntries, true },
    CrowdedSounds { 100000, aur::FolderScan::defaultMaxEntries, true }));
