// The state block is written straight from the value tree: it must be the
// framework's own XML, byte for byte, and a block a save writes must restore.

#include "PluginProcessor.h"
#include "StateText.h"
#include "TempHome.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::rawParam;
using testing_support::setParam;
using testing_support::stateOf;

namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

/** Every character below 128 but zero, in one string. */
juce::String asciiRange()
{
    juce::String text;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        text += juce::String::charToString (c);
    return text;
}

struct TreeCase
{
    const char* label;
    std::function<juce::ValueTree()> make;
};

std::ostream& operator<< (std::ostream& os, const TreeCase& c) { return os << c.label; }

juce::ValueTree processorTree()
{
    AurevoProcessor p;
    setParam (p, "e1_pre", 12.345f);
    setParam (p, "e2_p1", 0.000001f);
    setParam (p, "mix", 0.8f);
    auto tree = p.parameters.copyState();
    tree.setProperty ("ir1", utf8 ("/irs/\"Big\" & 'small' <room>\n\t\x01\x7f/Sal\xc3\xa0 \xe6\x9d\xb1 \xf0\x9f\x8e\xb5.wav"), nullptr);
    tree.setProperty ("ir2", "", nullptr);
    tree.setProperty ("edit", -2147483647 - 1, nullptr);
    return tree;
}

juce::ValueTree mixedValues()
{
    juce::ValueTree tree ("ROOT");
    tree.setProperty ("ascii", asciiRange(), nullptr);
    tree.setProperty ("outside_ascii", utf8 ("\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbd \xf4\x8f\xbf\xbf"), nullptr);
    tree.setProperty ("empty", "", nullptr);
    tree.setProperty ("int", 42, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", 0.1, nullptr);
    tree.setProperty ("tiny", 1.234567890123457e-300, nullptr);
    tree.setProperty ("negative_zero", -0.0, nullptr);
    tree.setProperty ("true", true, nullptr);
    tree.setProperty ("false", false, nullptr);
    tree.setProperty ("nothing", juce::var(), nullptr);
    const char bytes[] = { 0, 1, 2, (char) 0xff, '"', '&' };
    tree.setProperty ("binary", juce::var (juce::MemoryBlock (bytes, sizeof (bytes))), nullptr);
    return tree;
}

juce::ValueTree nested()
{
    juce::ValueTree tree ("A");
    juce::ValueTree child ("B"), empty ("C"), grandchild ("D");
    grandchild.setProperty ("x", "<&>", nullptr);
    child.appendChild (grandchild, nullptr);
    child.setProperty ("y", 1, nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (empty, nullptr);
    return tree;
}

juce::ValueTree manyAttributes()
{
    juce::ValueTree tree ("AUREVO");
    for (int i = 0; i < 3000; ++i)
        tree.setProperty ("x" + juce::String (i), i, nullptr);
    return tree;
}
} // namespace

class StateWriter : public ::testing::TestWithParam<TreeCase> {};

TEST_P (StateWriter, WritesTheFrameworksBytes)
{
    const auto tree = GetParam().make();
    juce::MemoryBlock ours, framework;
    statetext::writeStateBlock (tree, ours);
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), framework);
    EXPECT_EQ (ours, framework) << ours.toString() << "\n" << framework.toString();
}

INSTANTIATE_TEST_SUITE_P (Trees, StateWriter, ::testing::Values (
    TreeCase { "processor_state_with_an_awkward_path", processorTree },
    TreeCase { "values_of_every_kind", mixedValues },
    TreeCase { "nested_and_empty_children", nested },
    TreeCase { "root_without_anything", [] { return juce::ValueTree ("AUREVO"); } },
    TreeCase { "more_attributes_than_a_restore_takes", manyAttributes }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (StateWriter, SaysWhetherARestoreTakesTheBlock)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (statetext::writeStateBlock (processorTree(), block));
    EXPECT_FALSE (statetext::writeStateBlock (manyAttributes(), block));
    EXPECT_FALSE (statetext::writeStateBlock (nested(), block)); // a grandchild
}

//==============================================================================
// A state is restored, saved and restored again into a fresh instance: the
// second restore must take the block and give the same session. Foreign
// content stays in the block, unless keeping it would take the block past
// what a restore takes.
namespace
{
namespace limits = statetext::limits;

const std::string declaration ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");

juce::MemoryBlock stateBlock (const std::string& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::string param (const char* id, const char* value)
{
    return std::string ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

std::string repeated (const std::string& piece, int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += piece;
    return text;
}

std::string foreignAttributes (int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += " x" + std::to_string (i) + "=\"1\"";
    return text;
}

struct ResaveCase
{
    const char* label;
    std::string text;
    bool keepsForeignContent;
};

std::ostream& operator<< (std::ostream& os, const ResaveCase& c) { return os << c.label; }

const std::string ownParams = param ("mix", "0.25") + param ("e1_pre", "120") + param ("routing", "2");
} // namespace

class StateResave : public ::testing::TestWithParam<ResaveCase>
{
protected:
    testing_support::TempHome home;
};

TEST_P (StateResave, SavedBlockRestoresTheSameSession)
{
    AurevoProcessor first, second;
    const auto original = stateBlock (GetParam().text);
    first.setStateInformation (original.getData(), (int) original.getSize());
    ASSERT_TRUE (first.sendModeChosen.load());
    EXPECT_FLOAT_EQ (rawParam (first, "mix"), 0.25f);

    const auto saved = stateOf (first);
    second.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (second.sendModeChosen.load());

    for (auto* param : first.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_EQ (rawParam (first, ranged->getParameterID()), rawParam (second, ranged->getParameterID()))
            << ranged->getParameterID();
    }
    EXPECT_EQ (second.getIrFile (0), first.getIrFile (0));
    EXPECT_EQ (AurevoProcessorTestAccess::editValue (second), AurevoProcessorTestAccess::editValue (first));
    EXPECT_EQ (stateOf (second), saved);

    const auto savedText = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
    EXPECT_EQ (savedText.contains (" x1=") || savedText.contains ("<X"), GetParam().keepsForeignContent);
}

INSTANTIATE_TEST_SUITE_P (Foreign, StateResave, ::testing::Values (
    ResaveCase { "a_few_foreign_attributes_and_children",
                 declaration + "<OTHER ir1=\"/a.wav\"" + foreignAttributes (5) + ">" + ownParams + "<X id=\"y\"/></OTHER>", true },
    ResaveCase { "attributes_at_the_limit_and_no_own_ones",
                 declaration + "<AUREVO" + foreignAttributes (limits::maxAttributes - 2) + ">" + param ("mix", "0.25") + "</AUREVO>", false },
    ResaveCase { "children_at_the_limit_and_few_parameters",
                 declaration + "<AUREVO ir1=\"/a.wav\">" + ownParams + repeated ("<X/>", limits::maxChildElements - 3) + "</AUREVO>", false },
    ResaveCase { "quotes_that_grow_when_escaped",
                 declaration + "<AUREVO x1='" + std::string (limits::maxTextBytes / 4, '"') + "'>" + ownParams + "</AUREVO>", false },
    ResaveCase { "longest_paths_of_quotes_beside_foreign_quotes",
                 declaration + "<AUREVO ir1='/" + std::string (limits::maxPathBytes - 1, '"') + "' ir2='/"
                     + std::string (limits::maxPathBytes - 1, '"') + "' x1='" + std::string (limits::maxTextBytes / 6, '"')
                     + "'>" + ownParams + "</AUREVO>", false }),
    [] (const auto& info) { return std::string (info.param.label); });
