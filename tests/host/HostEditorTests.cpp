#include "HostFixture.h"

#include <X11/Xlib.h>

#include <atomic>
#include <thread>

namespace
{
// The plug-in carries its own copy of the framework, whose X error handlers come and
// go with its windows; when they go, Xlib's default handler would end the process on
// the first harmless error (a BadAtom from the embedding handshake).
int tolerateXError (Display*, XErrorEvent*) { return 0; }

void tolerateXErrors() { XSetErrorHandler (tolerateXError); }

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** Runs the hosted plug-in's audio on its own thread, as a DAW does, automating a knob. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, juce::AudioProcessorParameter* automated)
        : plugin (p), decay (automated), thread ([this] { run(); }) {}
    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }
    int blocks() const { return count.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (3);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);
            plugin.processBlock (buffer, midi);
            if (decay != nullptr)
                decay->setValueNotifyingHost (random.nextFloat());
            count.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter* decay;
    std::atomic<bool> stop { false };
    std::atomic<int> count { 0 };
    std::thread thread;
};
} // namespace

TEST_F (HostedPlugin, EditorOpensAtItsFixedSizeAndClosesWhileAudioRuns)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the hosted editor needs an X display (scripts/test.sh provides one with xvfb-run)";

    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    tolerateXErrors();
    plugin->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (plugin->hasEditor());

    {
        AudioThread audio (*plugin, byId (*plugin, "e1_decay"));
        for (int round = 0; round < 4; ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (editor->getWidth(), 960);
            EXPECT_EQ (editor->getHeight(), 640);

            // On the desktop the window embeds the plug-in's own X window and the plug-in paints.
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            tolerateXErrors();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            EXPECT_NE (editor->getPeer(), nullptr);
            EXPECT_EQ (editor->getWidth(), 960);
            EXPECT_EQ (editor->getHeight(), 640);

            editor.reset(); // the hosted window tells the instance itself
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_EQ (plugin->getActiveEditor(), nullptr);
        }
        EXPECT_GT (audio.blocks(), 0);
    }
    plugin->releaseResources();
}
