// IMPULSE through the built VST3: a true-stereo response chosen through the
// state block the host restores, then rendered and checked echo by echo.

#include "HostFixture.h"
#include "ImpulseStates.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Where each of the four responses has its one echo: left input to left and right
// output, right input to left and right output.
constexpr int leftToLeft = 100, leftToRight = 300, rightToLeft = 500, rightToRight = 700;
// A unit echo after the convolution's normalisation (0.125) and the flat tilt (0.708).
constexpr float echo = 0.125f * 0.708f;

juce::File writeTrueStereoResponse (const juce::File& folder)
{
    juce::AudioBuffer<float> ir (4, 1024);
    ir.clear();
    ir.setSample (0, leftToLeft, 1.0f);
    ir.setSample (1, leftToRight, 1.0f);
    ir.setSample (2, rightToLeft, 1.0f);
    ir.setSample (3, rightToRight, 1.0f);

    auto file = folder.getChildFile ("True Stereo Hall.wav");
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), rate, 4, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    return file;
}

} // namespace

TEST_F (HostedPlugin, TrueStereoResponseFromTheStateBlockConvolvesEachInputWithItsPair)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("aurevo-host-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto ir = writeTrueStereoResponse (folder);

    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    const auto state = testing_support::hostedState (testing_support::impulseProcessorState (ir));
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    // Renders an impulse on the chosen input and the 1536 samples after it.
    auto respond = [&] (bool left)
    {
        juce::AudioBuffer<float> out (2, 3 * block);
        for (int b = 0; b < 3; ++b)
        {
            buffer.clear();
            if (b == 0)
                buffer.setSample (left ? 0 : 1, 0, 1.0f);
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * block, buffer, ch, 0, block);
        }
        return out;
    };

    // The plug-in's own timer loads the file on its own thread: probe until the
    // echo is there, with silence between probes to let every tail die. The
    // load takes what the machine gives it; the clock only guards against a hang.
    juce::AudioBuffer<float> fromLeft;
    const auto hangGuard = juce::Time::getMillisecondCounter() + 120000;
    for (;;)
    {
        fromLeft = respond (true);
        if (std::abs (fromLeft.getSample (0, leftToLeft) - echo) < 1e-4f
            || juce::Time::getMillisecondCounter() > hangGuard)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    const auto fromRight = respond (false);

    // The first sample that is not what a pure pair of echoes gives, if any.
    auto firstWrongSample = [] (const juce::AudioBuffer<float>& out, int atLeft, int atRight) -> juce::String
    {
        for (int i = 0; i < out.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float want = i == (ch == 0 ? atLeft : atRight) ? echo : 0.0f;
                if (std::abs (out.getSample (ch, i) - want) > 1e-4f)
                    return (ch == 0 ? "left " : "right ") + juce::String (i) + ": " + juce::String (out.getSample (ch, i));
            }
        return {};
    };
    EXPECT_EQ (firstWrongSample (fromLeft, leftToLeft, leftToRight), "") << "left input";
    EXPECT_EQ (firstWrongSample (fromRight, rightToLeft, rightToRight), "") << "right input";

    plugin->releaseResources();
    plugin.reset();
    folder.deleteRecursively();
}

// A session keeps the REVERSE it stored: restored through the host, a file
// with one echo plays it where the file has it, or mirrored when P2 is at or
// past its middle.
namespace
{
struct ReverseCase
{
    const char* name;
    double p2;
    int echoAt;
};

std::ostream& operator<< (std::ostream& os, const ReverseCase& c) { return os << c.name; }

constexpr int echoLength = 1024;
constexpr int echoPosition = 200; // well before the loader's fade-out of the last tenth

class HostedReverse : public HostedPlugin, public ::testing::WithParamInterface<ReverseCase> {};
} // namespace

TEST_P (HostedReverse, RestoredStatePlaysTheFileAsItsReverseSays)
{
    const auto& c = GetParam();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("aurevo-host-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Echo.wav");
    {
        juce::AudioBuffer<float> ir (1, echoLength);
        ir.clear();
        ir.setSample (0, echoPosition, 1.0f);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::FileOutputStream (file), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ir, 0, echoLength);
    }

    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    const auto state = testing_support::hostedState (testing_support::impulseProcessorState (file, c.p2));
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    auto respond = [&]
    {
        juce::AudioBuffer<float> out (2, 3 * block);
        for (int b = 0; b < 3; ++b)
        {
            buffer.clear();
            if (b == 0)
            {
                buffer.setSample (0, 0, 1.0f);
                buffer.setSample (1, 0, 1.0f);
            }
            plugin->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * block, buffer, ch, 0, block);
        }
        return out;
    };
    // The timer loads the file on the plug-in's own thread: probe until the
    // echo is there and the crossfade of its arrival is over. The clock only
    // guards against a hang.
    juce::AudioBuffer<float> out;
    const auto hangGuard = juce::Time::getMillisecondCounter() + 120000;
    for (;;)
    {
        out = respond();
        if (std::abs (out.getSample (0, c.echoAt) - echo) < 1e-4f || juce::Time::getMillisecondCounter() > hangGuard)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    out = respond();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (ch, i), i == c.echoAt ? echo : 0.0f, 1e-4f) << "output " << ch << " sample " << i;

    plugin->releaseResources();
    plugin.reset();
    folder.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Impulse, HostedReverse, ::testing::Values (
    ReverseCase { "Off", 0.0, echoPosition },
    ReverseCase { "OnFromItsMiddle", 0.5, echoLength - 1 - echoPosition },
    ReverseCase { "On", 1.0, echoLength - 1 - echoPosition }),
    [] (const auto& info) { return std::string (info.param.name); });
