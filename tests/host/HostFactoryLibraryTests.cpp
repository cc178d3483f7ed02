// The factory library as installed (the package test points this at the library
// it extracted): every response in it loads through the hosted plug-in and an
// impulse comes back as the file's own response.

#include "HostFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int compared = 48000; // the first second of each response

juce::File libraryUnderTest()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("AUREVO_FACTORY_LIBRARY", {});
    return path.isNotEmpty() ? juce::File (path) : juce::File();
}

juce::MemoryBlock withResponse (juce::AudioPluginInstance& plugin, const juce::File& ir)
{
    juce::MemoryBlock hosted;
    plugin.getStateInformation (hosted);
    auto host = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    auto* wrapper = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (wrapper == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (wrapper->getAllSubText().trim());
    auto state = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    if (state == nullptr)
        return {};
    state->setAttribute ("ir1", ir.getFullPathName());
    component.reset();
    juce::AudioProcessor::copyXmlToBinary (*state, component);
    wrapper->deleteAllTextElements();
    wrapper->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*host, block);
    return block;
}

/** The left output for an impulse on the left input, `compared` samples long. */
juce::AudioBuffer<float> respond (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> out (1, compared);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < compared; start += block)
    {
        buffer.clear();
        if (start == 0)
            buffer.setSample (0, 0, 1.0f);
        plugin.processBlock (buffer, midi);
        out.copyFrom (0, start, buffer, 0, 0, juce::jmin (block, compared - start));
    }
    return out;
}

/** Silence until the output has been silent for a second: the last probe's tail
    (a response lasts up to 12 s) must not colour the next one. */
void ringOut (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int second = (int) rate / block;
    for (int quiet = 0, b = 0; quiet < second && b < 15 * second; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
        quiet = buffer.getMagnitude (0, block) < 1.0e-6f ? quiet + 1 : 0;
    }
}

/** Normalised correlation at lag 0: 1 for the same shape at any gain. */
double similarity (const float* a, const float* b, int n)
{
    double ab = 0, aa = 0, bb = 0;
    for (int i = 0; i < n; ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt (aa * bb) : 0.0;
}
} // namespace

TEST_F (HostedPlugin, EveryFactoryResponsePlaysAsItsFile)
{
    const auto library = libraryUnderTest();
    if (library == juce::File())
        GTEST_SKIP() << "AUREVO_FACTORY_LIBRARY names no library (the package test sets it)";
    auto files = library.findChildFiles (juce::File::findFiles, true, "*.wav");
    files.sort();
    ASSERT_FALSE (files.isEmpty()) << library.getFullPathName();
    for (const auto& file : files)
        EXPECT_NE (file.getParentDirectory(), library) << "a response outside the menu's subfolders: " << file.getFullPathName();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    // Engine 1 alone on IMPULSE, wet only, the whole file, tone flat, no pre-delay.
    const std::pair<const char*, const char*> settings[] = {
        { "e1_type", "IMPULSE" }, { "e1_decay", "1" }, { "e1_pre", "0" }, { "e1_tone", "0.5" }, { "e1_p1", "0" },
        { "e1_p2", "0" }, { "e1_on", "On" }, { "e2_on", "Off" }, { "wet100", "On" } };
    for (const auto& [id, text] : settings)
    {
        auto* p = byId (*plugin, id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->getValueForText (text));
    }
    plugin->prepareToPlay (rate, block);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName().toStdString());
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->sampleRate, rate);
        juce::AudioBuffer<float> expected ((int) reader->numChannels, compared);
        expected.clear();
        reader->read (&expected, 0, (int) juce::jmin ((juce::int64) compared, reader->lengthInSamples), 0, true, true);

        const auto state = withResponse (*plugin, file);
        ASSERT_GT (state.getSize(), 0u);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        // The plug-in loads on its own thread: probe until its answer has the
        // file's shape (at any gain), each probe from silence. The clock only
        // guards against a hang.
        double shape = 0.0;
        const auto hangGuard = juce::Time::getMillisecondCounter() + 120000;
        for (;;)
        {
            ringOut (*plugin);
            const auto out = respond (*plugin);
            shape = similarity (out.getReadPointer (0), expected.getReadPointer (0), compared);
            if (shape > 0.99 || juce::Time::getMillisecondCounter() > hangGuard)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        EXPECT_GT (shape, 0.99);
    }

    plugin->releaseResources();
}
