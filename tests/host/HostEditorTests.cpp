#include "HostFixture.h"
#include "TempHome.h"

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

/** The plug-in's per-user settings file under the test's home. */
juce::File aurevoSizeFileOf (const testing_support::TempHome& home)
{
    return home.path().getChildFile (".config/ZQ/ZQ-Aurevo.settings");
}

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** The sizes below are those of a 96 dpi screen (xvfb-run's); on a denser one the
    plug-in scales its window to the screen, which the standalone check covers. */
bool ordinaryDpi()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return display == nullptr || display->dpi < 108.0;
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
    if (! ordinaryDpi())
        GTEST_SKIP() << "the window sizes checked here are a 96 dpi screen's";

    testing_support::TempHome home;  // no window size stored by this machine's user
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

namespace
{
/** Lets both message loops run until the hosted window has `size` (bounded by rounds, not time). */
bool waitForSize (juce::Component& window, juce::Rectangle<int> size)
{
    for (int round = 0; round < 50 && window.getLocalBounds() != size; ++round)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return window.getLocalBounds() == size;
}
} // namespace

TEST_F (HostedPlugin, EditorFollowsTheHostsScaleAndKeepsTheUsersSize)
{
    if (! haveDisplay())
        GTEST_SKIP() << "the hosted editor needs an X display (scripts/test.sh provides one with xvfb-run)";
    if (! ordinaryDpi())
        GTEST_SKIP() << "the window sizes checked here are a 96 dpi screen's";

    testing_support::TempHome home;
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    tolerateXErrors();

    const struct
    {
        const char* name;
        float hostScale;
        juce::Rectangle<int> frame, expected;
    } cases[] {
        // A host on a 192 dpi screen tells the plug-in its content scale.
        { "content_scale_2", 2.0f, {}, { 1920, 1280 } },
        { "content_scale_1_5", 1.5f, {}, { 1440, 960 } },
        // The user drags the host's frame: the plug-in takes the size at 3:2.
        { "frame_larger", 1.0f, { 1440, 960 }, { 1440, 960 } },
        { "frame_too_small", 1.0f, { 300, 200 }, { 720, 480 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        aurevoSizeFileOf (home).deleteFile();
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        tolerateXErrors();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        ASSERT_TRUE (waitForSize (*editor, { 960, 640 }));

        if (c.hostScale != 1.0f)
            editor->setScaleFactor (c.hostScale);
        if (! c.frame.isEmpty())
            editor->setSize (c.frame.getWidth(), c.frame.getHeight());
        EXPECT_TRUE (waitForSize (*editor, c.expected)) << editor->getLocalBounds().toString();
        // The host window holds the plug-in's embedded view (and this test host's own
        // splash badge): a plug-in that cannot resize keeps its own size there, inside
        // a larger or clipping frame.
        for (auto* view : editor->getChildren())
            if (dynamic_cast<juce::JUCESplashScreen*> (view) == nullptr)
                EXPECT_EQ (view->getLocalBounds(), c.expected);

        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // The next window opens at the user's size; a host's scale is not the user's choice.
        const auto userSize = c.frame.isEmpty() ? juce::Rectangle<int> { 960, 640 } : c.expected;
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getLocalBounds(), userSize);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}
