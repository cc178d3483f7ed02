#include "PluginProcessor.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using testing_support::rawParam;
using testing_support::setParam;
using testing_support::stateOf;

namespace
{
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** A processor moved away from every default, with paths and the spare integer set. */
void makeUnusual (AurevoProcessor& p)
{
    setParam (p, "e1_type", 6.0f);
    setParam (p, "e2_decay", 0.9f);
    setParam (p, "e1_pre", 333.0f);
    setParam (p, "e2_level", -12.5f);
    setParam (p, "e1_pan", -0.25f);
    setParam (p, "e2_on", 1.0f);
    setParam (p, "routing", 2.0f);
    setParam (p, "mix", 0.8f);
    setParam (p, "wet100", 1.0f);
    setParam (p, "infinite", 1.0f);
    p.setIrFile (0, juce::File ("/irs/Hall A.wav"));
    p.setIrFile (1, juce::File ("/irs/Plate B.aif"));
    AurevoProcessorTestAccess::setEditValue (p, 7);
}

void expectSameParameters (AurevoProcessor& a, AurevoProcessor& b)
{
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        SCOPED_TRACE (ranged->getParameterID());
        EXPECT_FLOAT_EQ (rawParam (a, ranged->getParameterID()), rawParam (b, ranged->getParameterID()));
    }
}
} // namespace

TEST (State, BlockIsTheFrameworkContainerAroundAurevoXml)
{
    AurevoProcessor p;
    p.setIrFile (0, juce::File ("/irs/Hall A.wav"));
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) length);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "AUREVO");
    EXPECT_EQ (xml->getStringAttribute ("ir1"), "/irs/Hall A.wav");
    EXPECT_EQ (xml->getStringAttribute ("ir2"), "");
    EXPECT_EQ (xml->getStringAttribute ("edit"), "0");
    EXPECT_EQ (xml->getNumChildElements(), 24);
    EXPECT_EQ (xml->getChildByAttribute ("id", "e1_pre")->getDoubleAttribute ("value"), 20.0);
}

TEST (State, FreshRoundTripBetweenInstances)
{
    AurevoProcessor a, b;
    setParam (b, "e1_decay", 0.9f); // b starts elsewhere, so the restore has work to do
    const auto block = stateOf (a);
    b.setStateInformation (block.getData(), (int) block.getSize());

    expectSameParameters (a, b);
    EXPECT_EQ (b.getIrFile (0), juce::File());
    EXPECT_EQ (b.getIrFile (1), juce::File());
    EXPECT_EQ (AurevoProcessorTestAccess::editValue (b), 0);
    EXPECT_TRUE (b.sendModeChosen.load());
}

TEST (State, UnusualRoundTripRestoresEverything)
{
    AurevoProcessor a, b;
    makeUnusual (a);
    const auto block = stateOf (a);
    b.setStateInformation (block.getData(), (int) block.getSize());

    expectSameParameters (a, b);
    EXPECT_EQ (b.getIrFile (0).getFullPathName(), "/irs/Hall A.wav");
    EXPECT_EQ (b.getIrFile (1).getFullPathName(), "/irs/Plate B.aif");
    EXPECT_EQ (AurevoProcessorTestAccess::editValue (b), 7);
    EXPECT_EQ (stateOf (b), block);
}

TEST (State, RestoreForgetsTheQueuedImpulseResponseRequests)
{
    AurevoProcessor p;
    auto& request = AurevoProcessorTestAccess::irRequest (p, 0);
    request = { "/irs/x.wav", 0.5f, 0.2f, true };

    const auto block = stateOf (p);
    p.setStateInformation (block.getData(), (int) block.getSize());
    // The restore only asks; the timer, which owns the requests, forgets them.
    AurevoProcessorTestAccess::tick (p);

    EXPECT_EQ (request.path, "");
    EXPECT_EQ (request.shape.length, 1.0f);
    EXPECT_EQ (request.shape.attack, 0.0f);
    EXPECT_FALSE (request.shape.reverse);
}

namespace
{
juce::MemoryBlock malformed (const std::string& which)
{
    AurevoProcessor source;
    auto good = stateOf (source);
    auto* bytes = static_cast<char*> (good.getData());

    if (which == "empty")
        return {};
    if (which == "eight bytes")
        return juce::MemoryBlock (bytes, 8);
    if (which == "wrong magic")
    {
        bytes[0] = 'X';
        return good;
    }
    if (which == "zero length")
    {
        std::memset (bytes + 4, 0, 4);
        return good;
    }
    if (which == "truncated")
        return juce::MemoryBlock (bytes, good.getSize() / 2);
    if (which == "not xml")
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        const juce::String text ("this is not <xml at all");
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    }
    if (which == "random bytes")
    {
        juce::Random random (1234);
        juce::MemoryBlock block (4096);
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }
    return good;
}
} // namespace

class MalformedState : public ::testing::TestWithParam<std::string> {};

TEST_P (MalformedState, LeavesTheInstanceUnchanged)
{
    AurevoProcessor p;
    makeUnusual (p);
    const auto before = stateOf (p);

    const auto block = malformed (GetParam());
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (stateOf (p), before);
    EXPECT_FALSE (p.sendModeChosen.load());
}

INSTANTIATE_TEST_SUITE_P (State, MalformedState,
                          ::testing::Values ("empty", "eight bytes", "wrong magic", "zero length",
                                             "truncated", "not xml", "random bytes"),
                          [] (const auto& info)
                          {
                              auto name = info.param;
                              std::replace (name.begin(), name.end(), ' ', '_');
                              return name;
                          });

TEST (State, NullPointerIsIgnored)
{
    AurevoProcessor p;
    p.setStateInformation (nullptr, 0);
    EXPECT_FALSE (p.sendModeChosen.load());
}

TEST (State, ForeignRootTagWithKnownParamsIsAccepted)
{
    AurevoProcessor p;
    const auto block = blockFromXml ("<OTHER ir1=\"/x/y.wav\">"
                                     "<PARAM id=\"e1_decay\" value=\"0.8\"/>"
                                     "<PARAM id=\"routing\" value=\"0\"/>"
                                     "<PARAM id=\"unknown\" value=\"3\"/>"
                                     "</OTHER>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (rawParam (p, "e1_decay"), 0.8f);
    EXPECT_FLOAT_EQ (rawParam (p, "routing"), 0.0f);
    EXPECT_EQ (p.getIrFile (0).getFullPathName(), "/x/y.wav");
    EXPECT_TRUE (p.sendModeChosen.load());
}

TEST (State, MissingChildrenGoToDefaultsAndValuesAreClamped)
{
    AurevoProcessor p;
    makeUnusual (p);
    const auto block = blockFromXml ("<AUREVO>"
                                     "<PARAM id=\"e2_level\" value=\"12\"/>"
                                     "<PARAM id=\"e1_pre\" value=\"-40\"/>"
                                     "<PARAM id=\"mix\"/>"
                                     "</AUREVO>");
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (rawParam (p, "e2_level"), 6.0f);
    EXPECT_FLOAT_EQ (rawParam (p, "e1_pre"), 0.0f);
    EXPECT_FLOAT_EQ (rawParam (p, "mix"), 0.5f);         // child without a value
    EXPECT_FLOAT_EQ (rawParam (p, "e1_type"), 1.0f);     // no child at all
    EXPECT_FLOAT_EQ (rawParam (p, "e2_decay"), 0.55f);
    EXPECT_FLOAT_EQ (rawParam (p, "wet100"), 0.0f);
    EXPECT_EQ (p.getIrFile (0), juce::File());           // no ir1: the path is cleared
    EXPECT_EQ (p.getIrFile (1), juce::File());
    EXPECT_EQ (AurevoProcessorTestAccess::editValue (p), 0);
}

TEST (State, RestoreFromAnotherThreadWhileTheHostAutomates)
{
    AurevoProcessor a, b;
    makeUnusual (a);
    const auto block = stateOf (a);

    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        juce::Random r (7);
        while (! stop)
            b.parameters.getParameter ("e1_decay")->setValueNotifyingHost (r.nextFloat());
    });

    for (int i = 0; i < 200; ++i)
        b.setStateInformation (block.getData(), (int) block.getSize());

    stop = true;
    automation.join();
    EXPECT_EQ (b.getIrFile (1).getFullPathName(), "/irs/Plate B.aif");
}
