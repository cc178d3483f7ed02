// The factory sounds as the build wrote them (tools/soundgen), found the way the
// installed ones are (XDG data folders), listed by the SUONI menu and loaded
// through it. Every check runs over the table's rows, so a new row is checked
// with no new test code.

#include "PluginProcessor.h"
#include "FactoryTable.h"
#include "ParameterText.h"
#include "sounds/FactorySounds.h"
#include "sounds/SoundFiles.h"
#include "sounds/SoundMenu.h"
#include "dsp/Machines.h"
#include "MenuText.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using testing_support::linesOf;
using Lines = std::vector<std::string>;

namespace
{
const juce::String plugin ("ZQ-Aurevo");

std::vector<factory_table::Row> tableRows()
{
    std::vector<factory_table::Row> rows;
    juce::String error;
    EXPECT_TRUE (factory_table::read (juce::File (AUREVO_FACTORY_SOUNDS_TABLE), rows, error)) << error;
    return rows;
}

class FactorySounds : public ::testing::Test
{
protected:
    testing_support::TempHome home;
    AurevoProcessor processor;
    std::vector<factory_table::Row> rows = tableRows();

    void SetUp() override
    {
        // The build's sounds stand where the package puts them, under the test's data folder.
        const auto installed = home.factoryFolder().getParentDirectory().getChildFile ("suoni");
        ASSERT_TRUE (installed.getParentDirectory().createDirectory());
        ASSERT_EQ (symlink (AUREVO_FACTORY_SOUNDS_DIR, installed.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (zqpresets::factoryFolder(), installed);
    }

    void TearDown() override { zqpresets::currentName (processor) = {}; }

    /** The normalised value the table's text gives the parameter, as the generator reads it. */
    float tableValue (const juce::String& id, const juce::String& text)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (id));
        EXPECT_NE (p, nullptr) << id;
        juce::String error;
        const auto v = p != nullptr ? parameter_text::read (*p, text, error) : std::nullopt;
        EXPECT_TRUE (v.has_value()) << id << "=" << text << ": " << error;
        return v.value_or (-1.0f);
    }
};
} // namespace

TEST_F (FactorySounds, EveryRowIsOneFileInItsMachinesFolderInMenuOrder)
{
    const auto list = zqpresets::scanFactorySounds();
    ASSERT_EQ (list.sounds.size(), rows.size());
    EXPECT_FALSE (list.incomplete);

    // The machines in the machine table's order (the "type" choice's), each machine's sounds by name.
    std::map<juce::String, juce::StringArray> byMachine;
    juce::StringArray machines;
    for (const auto& row : rows)
    {
        if (! machines.contains (row.machine))
            machines.add (row.machine);
        byMachine[row.machine].add (row.name);
    }
    std::sort (machines.begin(), machines.end(), [] (const juce::String& a, const juce::String& b)
               { return aur::machineIndex (a.toStdString()) < aur::machineIndex (b.toStdString()); });
    size_t i = 0;
    for (const auto& machine : machines)
    {
        auto names = byMachine[machine];
        names.sortNatural();
        for (const auto& name : names)
        {
            ASSERT_LT (i, list.sounds.size());
            EXPECT_EQ (list.sounds[i].machine, machine);
            EXPECT_EQ (list.sounds[i].name, name);
            EXPECT_TRUE (list.sounds[i].file.existsAsFile());
            ++i;
        }
    }
}

TEST_F (FactorySounds, TheMenuGroupsThemByMachineAboveTheUsersOwn)
{
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Mio suono"));
    const auto factory = zqpresets::scanFactorySounds();
    const auto menu = linesOf (zqpresets::describeMenu ({}, zqpresets::listSounds (plugin), false, factory));

    Lines expected { "header I miei suoni", "1 Salva come nuovo suono...", "----", "submenu Suoni di fabbrica" };
    juce::String machine;
    for (size_t i = 0; i < factory.sounds.size(); ++i)
    {
        const auto& s = factory.sounds[i];
        if (s.machine != machine)
            expected.push_back ("  submenu " + (machine = s.machine).toStdString());
        expected.push_back ("    " + std::to_string (zqpresets::firstFactoryId + (int) i) + " " + s.name.toStdString());
    }
    for (const auto* line : { "----", "100 Mio suono", "----", "4 Apri la cartella dei suoni" })
        expected.push_back (line);
    EXPECT_EQ (menu, expected);

    // Without a factory library the menu is as it always was.
    EXPECT_EQ (linesOf (zqpresets::describeMenu ({}, zqpresets::listSounds (plugin))),
               (Lines { "header I miei suoni", "1 Salva come nuovo suono...", "----", "100 Mio suono", "----",
                        "4 Apri la cartella dei suoni" }));
}

TEST_F (FactorySounds, LoadingOneSetsExactlyItsRowAndLeavesItReadOnly)
{
    const auto factory = zqpresets::scanFactorySounds();
    AurevoProcessor fresh;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name.toStdString());
        const auto* sound = factory.find (row.name);
        ASSERT_NE (sound, nullptr);
        const auto id = zqpresets::firstFactoryId + (int) (sound - factory.sounds.data());
        const auto before = sound->file.loadFileAsString();

        // From another sound's settings: every parameter the row does not name is back at its default.
        processor.parameters.getParameter ("e2_on")->setValueNotifyingHost (1.0f);
        processor.parameters.getParameter ("e1_pan")->setValueNotifyingHost (0.1f);
        EXPECT_EQ (zqpresets::applyMenuChoice (processor, plugin, id, {}, {}, factory), zqpresets::MenuOutcome::done);
        EXPECT_EQ (zqpresets::currentName (processor), row.name);

        std::map<juce::String, float> wanted { { "e1_type", tableValue ("e1_type", row.machine) } };
        for (const auto& s : row.settings)
            wanted[s.id] = tableValue (s.id, s.value);

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ASSERT_NE (ranged, nullptr);
            const auto& pid = ranged->getParameterID();
            const auto found = wanted.find (pid);
            const auto expected = found != wanted.end() ? found->second
                                                        : fresh.parameters.getParameter (pid)->getValue();
            EXPECT_NEAR (ranged->getValue(), expected, 1.0e-6f) << pid;
        }

        const auto response = row.response.isEmpty() ? juce::File() : juce::File (AUREVO_SOUNDS_IR_DIR).getChildFile (row.response);
        EXPECT_EQ (processor.getIrFile (0), response);
        EXPECT_EQ (processor.getIrFile (1), juce::File());

        // A factory sound is neither overwritten nor deleted from the menu, and
        // saving after it goes to the user's folder.
        const auto menu = linesOf (zqpresets::describeMenu (row.name, zqpresets::listSounds (plugin), false, factory));
        for (const auto& line : menu)
        {
            EXPECT_EQ (line.find ("Sovrascrivi"), std::string::npos);
            EXPECT_EQ (line.find ("Elimina"), std::string::npos);
        }
        zqpresets::applyMenuChoice (processor, plugin, zqpresets::overwriteId, {}, row.name, factory);
        zqpresets::applyMenuChoice (processor, plugin, zqpresets::deleteId, {}, row.name, factory);
        ASSERT_TRUE (zqpresets::save (processor, plugin, row.name));
        EXPECT_EQ (sound->file.loadFileAsString(), before);
        EXPECT_TRUE (zqpresets::fileFor (plugin, row.name).existsAsFile());
        zqpresets::fileFor (plugin, row.name).deleteFile();
    }
}

TEST_F (FactorySounds, TheFirstLibraryInTheDataFoldersIsTheOneListed)
{
    // A copy installed per user (~/.local/share) comes before the system's.
    const auto own = home.path().getChildFile (".local/share/zq-aurevo/suoni/HALL");
    ASSERT_TRUE (own.createDirectory());
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Locale"));
    ASSERT_TRUE (zqpresets::fileFor (plugin, "Locale").copyFileTo (own.getChildFile ("Locale.zqsuono")));
    const auto list = zqpresets::scanFactorySounds();
    ASSERT_EQ (list.sounds.size(), 1u);
    EXPECT_EQ (list.sounds[0].machine, "HALL");
    EXPECT_EQ (list.sounds[0].name, "Locale");
}
