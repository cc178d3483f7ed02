#include "PluginProcessor.h"
#include "sounds/SoundFiles.h"
#include "sounds/SoundMenu.h"
#include "HostileIrFiles.h"
#include "TempHome.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using testing_support::rawParam;
using testing_support::setParam;
using testing_support::stateOf;

namespace
{
const juce::String plugin ("ZQ-Aurevo");

/** Every parameter away from its default, and both impulse-response paths set. */
void makeDistinct (AurevoProcessor& p, float shift = 0.0f)
{
    setParam (p, "e1_type", 5.0f);
    setParam (p, "e2_type", 3.0f);
    setParam (p, "e1_decay", 0.2f + shift);
    setParam (p, "e2_decay", 0.9f - shift);
    setParam (p, "e1_pre", 333.0f);
    setParam (p, "e2_pre", 12.0f);
    setParam (p, "e1_tone", -0.4f);
    setParam (p, "e2_tone", 0.6f);
    setParam (p, "e1_mod", 0.7f);
    setParam (p, "e2_mod", 0.1f);
    setParam (p, "e1_p1", 0.15f);
    setParam (p, "e2_p1", 0.85f);
    setParam (p, "e1_p2", 0.3f);
    setParam (p, "e2_p2", 0.95f);
    setParam (p, "e1_level", -12.5f);
    setParam (p, "e2_level", 3.0f);
    setParam (p, "e1_pan", -0.25f);
    setParam (p, "e2_pan", 0.5f);
    setParam (p, "e1_on", 0.0f);
    setParam (p, "e2_on", 1.0f);
    setParam (p, "routing", 2.0f);
    setParam (p, "mix", 0.8f - shift);
    setParam (p, "wet100", 1.0f);
    setParam (p, "infinite", 1.0f);
    p.setIrFile (0, juce::File ("/irs/Hall A.wav"));
    p.setIrFile (1, juce::File ("/irs/Plate B.aif"));
}

std::map<juce::String, float> parameterValues (AurevoProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = rawParam (p, ranged->getParameterID());
    return values;
}

void expectSameSound (AurevoProcessor& expected, AurevoProcessor& actual)
{
    EXPECT_EQ (parameterValues (expected), parameterValues (actual));
    EXPECT_EQ (expected.getIrFile (0), actual.getIrFile (0));
    EXPECT_EQ (expected.getIrFile (1), actual.getIrFile (1));
}

class CountHostUpdates : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++updates; }
    int updates = 0;
};

class SoundFiles : public ::testing::Test
{
protected:
    testing_support::TempHome home;
    AurevoProcessor processor;

    juce::File folder() const { return zqpresets::folderFor (plugin); }
    juce::File soundFile (const juce::String& fileName) const
    {
        return juce::File (folder().getFullPathName() + "/" + fileName + ".zqsuono");
    }
    juce::Array<juce::File> filesInFolder() const { return folder().findChildFiles (juce::File::findFiles, false, "*"); }
};
} // namespace

TEST_F (SoundFiles, FolderIsTheUsersConfigFolderAndIsNotCreatedByAsking)
{
    const auto expected = home.path().getChildFile (".config/ZQ/ZQ-Aurevo Suoni");
    EXPECT_EQ (folder(), expected);
    EXPECT_FALSE (expected.exists());
}

TEST_F (SoundFiles, FileIsTheDocumentedXml)
{
    makeDistinct (processor);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Hall A"));

    const auto text = soundFile ("Hall A").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.contains ("<ZQSUONO plugin=\"ZQ-Aurevo\" name=\"Hall A\">"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZQSUONO");
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "plugin");
    EXPECT_EQ (xml->getAttributeName (1), "name");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_TRUE (xml->getFirstChildElement()->isTextElement());
    EXPECT_EQ (xml->getAllSubText().trim(), stateOf (processor).toBase64Encoding());
}

TEST_F (SoundFiles, RoundTripRestoresEveryParameterAndBothPathsAndTellsTheHostOnce)
{
    makeDistinct (processor);
    AurevoProcessor snapshot;
    makeDistinct (snapshot);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Round trip"));

    // Every knob and both files moved away from the saved sound.
    makeDistinct (processor, 0.05f);
    for (auto* param : processor.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    processor.setIrFile (0, juce::File ("/elsewhere/x.wav"));
    processor.setIrFile (1, juce::File());

    CountHostUpdates host;
    processor.addListener (&host);
    EXPECT_TRUE (zqpresets::load (processor, plugin, "Round trip"));
    processor.removeListener (&host);

    expectSameSound (snapshot, processor);
    EXPECT_EQ (host.updates, 1);
}

TEST_F (SoundFiles, SoundSavedByOneInstanceIsListedAndLoadsInAnother)
{
    makeDistinct (processor);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Shared"));

    AurevoProcessor other;
    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("Shared"));
    EXPECT_TRUE (zqpresets::load (other, plugin, "Shared"));
    expectSameSound (processor, other);
}

TEST_F (SoundFiles, ColonLeavesTheFileNameButStaysInTheNameAttribute)
{
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Hall: big"));

    ASSERT_TRUE (soundFile ("Hall big").existsAsFile());
    auto xml = juce::parseXML (soundFile ("Hall big"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Hall: big");
    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("Hall big"));
}

TEST_F (SoundFiles, SavingTwiceLeavesOneFileWithTheSecondState)
{
    makeDistinct (processor);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Twice"));
    setParam (processor, "e1_decay", 0.77f);
    setParam (processor, "mix", 0.33f);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Twice"));

    // Neither a second sound nor the writer's temporary file is left behind.
    EXPECT_EQ (filesInFolder().size(), 1);

    AurevoProcessor other;
    ASSERT_TRUE (zqpresets::load (other, plugin, "Twice"));
    expectSameSound (processor, other);
}

TEST_F (SoundFiles, AnInstanceThatGoesTakesItsSoundNameWithIt)
{
    // Instances are keyed by address, and a new one is often built where an old
    // one was freed: it must not show the old one's sound.
    alignas (AurevoProcessor) unsigned char place[sizeof (AurevoProcessor)];
    auto* first = new (place) AurevoProcessor();
    zqpresets::currentName (*first) = "Cattedrale";
    first->~AurevoProcessor();

    auto* second = new (place) AurevoProcessor();
    EXPECT_EQ (zqpresets::currentName (*second), "");
    second->~AurevoProcessor();
}

TEST_F (SoundFiles, MissingFileIsRefused)
{
    const auto before = stateOf (processor);
    EXPECT_FALSE (zqpresets::load (processor, plugin, "Nowhere"));
    EXPECT_EQ (stateOf (processor), before);
}

TEST_F (SoundFiles, SaveFailsWhenTheFolderCannotBeMade)
{
    // A plain file where the folder should be (works for root too).
    ASSERT_TRUE (folder().getParentDirectory().createDirectory());
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));

    EXPECT_FALSE (zqpresets::save (processor, plugin, "Lost"));
    EXPECT_EQ (folder().loadFileAsString(), "not a folder");
}

TEST_F (SoundFiles, ReplacementThatCannotHappenLeavesTheTargetAlone)
{
    // A non-empty folder under the sound's file name cannot be replaced.
    ASSERT_TRUE (soundFile ("Blocked").getChildFile ("keep").create().wasOk());

    EXPECT_FALSE (zqpresets::save (processor, plugin, "Blocked"));
    EXPECT_TRUE (soundFile ("Blocked").getChildFile ("keep").existsAsFile());
    EXPECT_EQ (filesInFolder().size(), 0); // no temporary file left over
}

TEST_F (SoundFiles, NameWithNothingLegalLeftSavesNothing)
{
    for (auto name : { "", "   ", "::", "..", "/", "?*<>" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (zqpresets::save (processor, plugin, name));
    }
    EXPECT_FALSE (folder().exists() && filesInFolder().size() > 0);
}

TEST_F (SoundFiles, NameStartingWithATildeIsAPlainNameInTheFolder)
{
    // "~" starts a home folder only in a path typed at a shell.
    makeDistinct (processor);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "~Sala"));
    EXPECT_TRUE (soundFile ("~Sala").existsAsFile());
    EXPECT_EQ (zqpresets::listSounds (plugin), juce::StringArray ("~Sala"));

    AurevoProcessor other;
    EXPECT_TRUE (zqpresets::load (other, plugin, "~Sala"));
    expectSameSound (processor, other);
}

TEST_F (SoundFiles, ListedNameThatLeavesTheFolderIsRefused)
{
    // A perfectly good sound just outside the folder.
    makeDistinct (processor);
    ASSERT_TRUE (zqpresets::save (processor, plugin, "Outside"));
    ASSERT_TRUE (soundFile ("Outside").moveFileTo (folder().getSiblingFile ("Outside.zqsuono")));

    AurevoProcessor other;
    const auto before = stateOf (other);
    for (auto name : { "../Outside", "..\\Outside", "sub/../../Outside" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (zqpresets::load (other, plugin, name));
        EXPECT_EQ (zqpresets::fileFor (plugin, name), juce::File());
    }
    EXPECT_EQ (stateOf (other), before);
}

//==============================================================================
// What a typed name becomes on disk.
namespace
{
struct NameCase
{
    const char* label;
    juce::String typed;
    juce::String fileName;
};

std::ostream& operator<< (std::ostream& os, const NameCase& c) { return os << c.label; }

class SoundNames : public ::testing::TestWithParam<NameCase> {};
} // namespace

TEST_P (SoundNames, LegalNameStaysOnePlainNameInTheFolder)
{
    const auto& c = GetParam();
    const auto name = zqpresets::legalName (c.typed);
    EXPECT_EQ (name, c.fileName);
    EXPECT_LE (name.getNumBytesAsUTF8() + 8 + 13, 255u);
    EXPECT_FALSE (name.containsAnyOf ("/\\"));
    EXPECT_FALSE (name.startsWithChar ('.'));
    if (name.isNotEmpty())
        EXPECT_EQ (zqpresets::fileFor (plugin, name).getParentDirectory(), zqpresets::folderFor (plugin));
}

INSTANTIATE_TEST_SUITE_P (Typed, SoundNames, ::testing::Values (
    NameCase { "plain", "Hall 2", "Hall 2" },
    NameCase { "colon", "Hall: big", "Hall big" },
    NameCase { "framework_reserved", "a\"#@,;<>*^|?b", "ab" },
    NameCase { "separators", "a/b\\c", "abc" },
    NameCase { "parent_path", "../../etc/passwd", "etcpasswd" },
    NameCase { "only_dots", "..", "" },
    NameCase { "hidden", ".hidden", "hidden" },
    NameCase { "home_tilde", "~Sala", "~Sala" },
    NameCase { "trailing_dot_and_blank", "Plate. ", "Plate" },
    NameCase { "control_characters", "tab\tnew\nline", "tabnewline" },
    NameCase { "blank", "   ", "" },
    NameCase { "accented_kept", juce::String (juce::CharPointer_UTF8 ("Sal\xc3\xa0 grande")),
                                juce::String (juce::CharPointer_UTF8 ("Sal\xc3\xa0 grande")) },
    NameCase { "long_multibyte_cut_to_fit", juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa8"), 200),
                                            juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa8"), 117) }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// A sound file is untrusted input: each row is a file on disk and whether it loads.
namespace
{
struct FileCase
{
    const char* label;
    std::function<juce::String (const juce::String& encodedState)> content;
    bool loads;
};

std::ostream& operator<< (std::ostream& os, const FileCase& c) { return os << c.label; }

juce::String document (const juce::String& tagName, const juce::String& text)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<" + tagName + " plugin=\"ZQ-Aurevo\" name=\"x\">"
         + text + "</" + tagName + ">\r\n";
}

juce::String encoded (const char* bytes)
{
    return juce::MemoryBlock (bytes, strlen (bytes)).toBase64Encoding();
}

class SoundFileInput : public ::testing::TestWithParam<FileCase>
{
protected:
    testing_support::TempHome home;
    AurevoProcessor source, target;
};
} // namespace

TEST_P (SoundFileInput, LoadsOnlyAGoodSoundAndOtherwiseLeavesTheProcessorAlone)
{
    makeDistinct (source);
    const auto file = zqpresets::folderFor (plugin).getChildFile ("Case.zqsuono");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (GetParam().content (stateOf (source).toBase64Encoding())));

    const auto before = stateOf (target);
    EXPECT_EQ (zqpresets::load (target, plugin, "Case"), GetParam().loads);

    if (GetParam().loads)
        expectSameSound (source, target);
    else
        EXPECT_EQ (stateOf (target), before);
}

INSTANTIATE_TEST_SUITE_P (Files, SoundFileInput, ::testing::Values (
    FileCase { "as_written", [] (auto s) { return document ("ZQSUONO", s); }, true },
    FileCase { "lower_case_tag", [] (auto s) { return document ("zqsuono", s); }, true },
    FileCase { "whitespace_around_text", [] (auto s) { return document ("ZQSUONO", "\r\n\t  " + s + "  \n\n"); }, true },
    FileCase { "line_breaks_inside_text", [] (auto s) { return document ("ZQSUONO", s.substring (0, 50) + "\r\n" + s.substring (50)); }, true },
    FileCase { "no_declaration", [] (auto s) { return "<ZQSUONO>" + s + "</ZQSUONO>"; }, true },
    FileCase { "foreign_tag", [] (auto s) { return document ("ZQPRESET", s); }, false },
    FileCase { "empty_text", [] (auto) { return document ("ZQSUONO", ""); }, false },
    FileCase { "empty_file", [] (auto) { return juce::String(); }, false },
    FileCase { "malformed_xml", [] (auto s) { return "<ZQSUONO plugin=\"ZQ-Aurevo\">" + s; }, false },
    FileCase { "not_encoded", [] (auto) { return document ("ZQSUONO", "hello sound"); }, false },
    FileCase { "truncated", [] (auto s) { return document ("ZQSUONO", s.substring (0, s.length() / 2)); }, false },
    FileCase { "one_character_short", [] (auto s) { return document ("ZQSUONO", s.dropLastCharacters (1)); }, false },
    FileCase { "foreign_character", [] (auto s) { return document ("ZQSUONO", s.replaceSection (20, 1, "/")); }, false },
    FileCase { "zero_byte_count", [] (auto) { return document ("ZQSUONO", "0."); }, false },
    FileCase { "negative_byte_count", [] (auto) { return document ("ZQSUONO", "-5.ABCDEFG"); }, false },
    FileCase { "huge_byte_count", [] (auto) { return document ("ZQSUONO", "4000000000.ABCD"); }, false },
    FileCase { "encoded_but_not_a_state", [] (auto) { return document ("ZQSUONO", encoded ("not a state block at all")); }, false },
    FileCase { "larger_than_a_megabyte", [] (auto s) { return document ("ZQSUONO", s) + juce::String::repeatedString ("<!-- padding -->", 70000); }, false }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// A sound's name in the folder may name something that is not a file: each row
// is refused at once (a FIFO would hold the message thread in open() until a
// writer came), leaves the processor alone, and a good sound loads after it.
namespace
{
struct SpecialCase
{
    const char* label;
    bool (*make) (const juce::File&);
};

std::ostream& operator<< (std::ostream& os, const SpecialCase& c) { return os << c.label; }

class SoundSpecialFiles : public ::testing::TestWithParam<SpecialCase>
{
protected:
    testing_support::TempHome home;
    AurevoProcessor source, target;
};
} // namespace

TEST_P (SoundSpecialFiles, AreRefusedAtOnceAndAGoodSoundStillLoads)
{
    makeDistinct (source);
    ASSERT_TRUE (zqpresets::save (source, plugin, "Buono"));
    const auto file = zqpresets::folderFor (plugin).getChildFile ("Caso.zqsuono");
    ASSERT_TRUE (GetParam().make (file));

    const auto before = stateOf (target);
    EXPECT_FALSE (zqpresets::load (target, plugin, "Caso"));
    EXPECT_EQ (stateOf (target), before);

    EXPECT_TRUE (zqpresets::load (target, plugin, "Buono"));
    expectSameSound (source, target);
}

INSTANTIATE_TEST_SUITE_P (Files, SoundSpecialFiles, ::testing::Values (
    SpecialCase { "fifo", testing_support::hostile::special::fifo },
    SpecialCase { "link_to_fifo", testing_support::hostile::special::linkToFifo },
    SpecialCase { "link_to_zero_device", testing_support::hostile::special::linkToZeroDevice },
    SpecialCase { "link_to_null_device", testing_support::hostile::special::linkToNullDevice },
    SpecialCase { "directory", testing_support::hostile::special::directory },
    SpecialCase { "socket", testing_support::hostile::special::socket }),
    [] (const auto& info) { return std::string (info.param.label); });
