#include "PluginProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using testing_support::pumpMessages;
using testing_support::rawParam;

namespace
{
juce::AudioProcessor::TrackProperties track (const juce::String& name)
{
    juce::AudioProcessor::TrackProperties t;
    t.name = name;
    return t;
}

bool inSendMode (const AurevoProcessor& p) { return rawParam (p, "wet100") > 0.5f; }

/** Counts gestures and writes on one parameter, as a host would see them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};
} // namespace

struct NameCase
{
    const char* name;
    bool switchesToSend;
};

std::ostream& operator<< (std::ostream& os, const NameCase& c) { return os << '"' << c.name << '"'; }

class TrackName : public ::testing::TestWithParam<NameCase> {};

TEST_P (TrackName, SwitchesOnlyOnReturnLikeNames)
{
    AurevoProcessor p;
    p.updateTrackProperties (track (GetParam().name));
    pumpMessages();
    EXPECT_EQ (inSendMode (p), GetParam().switchesToSend) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (SendMode, TrackName, ::testing::Values (
    NameCase { "Reverb", true }, NameCase { "AUX 1", true }, NameCase { "FX Return", true },
    NameCase { "Ritorno", true }, NameCase { "Mandata A", true }, NameCase { "Delay Bus", true },
    NameCase { "Echo", true }, NameCase { "Previous take", true }, NameCase { "Dly", true },
    NameCase { "Big VERB", true }, NameCase { "Send B", true },
    NameCase { "Vocals", false }, NameCase { "Drums", false }, NameCase { "Piano", false },
    NameCase { "", false }));

TEST (SendMode, SwitchIsOneHostGestureOnTheMessageThread)
{
    AurevoProcessor p;
    GestureCounter counter;
    auto* send = p.parameters.getParameter ("wet100");
    send->addListener (&counter);

    p.updateTrackProperties (track ("Aux"));
    EXPECT_FALSE (inSendMode (p)); // posted, not written in the host's call
    pumpMessages();

    EXPECT_TRUE (inSendMode (p));
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 1);
    send->removeListener (&counter);
}

TEST (SendMode, OnlyTheFirstNonEmptyNameIsExamined)
{
    AurevoProcessor emptyThenAux;
    emptyThenAux.updateTrackProperties (track (""));
    emptyThenAux.updateTrackProperties (track ("Aux"));
    pumpMessages();
    EXPECT_TRUE (inSendMode (emptyThenAux));

    AurevoProcessor vocalsThenAux;
    vocalsThenAux.updateTrackProperties (track ("Vocals"));
    vocalsThenAux.updateTrackProperties (track ("Aux"));
    pumpMessages();
    EXPECT_FALSE (inSendMode (vocalsThenAux));
    EXPECT_TRUE (vocalsThenAux.trackNameSeen.load());
}

TEST (SendMode, UserChoiceBeforeTheNameDisablesDetection)
{
    AurevoProcessor p;
    p.sendModeChosen = true; // what INSERT and SEND do
    p.updateTrackProperties (track ("Aux"));
    pumpMessages();
    EXPECT_FALSE (inSendMode (p));
    EXPECT_FALSE (p.trackNameSeen.load());
}

TEST (SendMode, RestoredStateKeepsItsModeWhetherBeforeOrAfterTheName)
{
    AurevoProcessor source;
    juce::MemoryBlock insertState;
    source.getStateInformation (insertState);

    AurevoProcessor restoredFirst;
    restoredFirst.setStateInformation (insertState.getData(), (int) insertState.getSize());
    restoredFirst.updateTrackProperties (track ("Aux"));
    pumpMessages();
    EXPECT_FALSE (inSendMode (restoredFirst));

    // The name arrives, then the restore lands before the posted switch runs.
    AurevoProcessor restoredBetween;
    restoredBetween.updateTrackProperties (track ("Aux"));
    restoredBetween.setStateInformation (insertState.getData(), (int) insertState.getSize());
    pumpMessages();
    EXPECT_FALSE (inSendMode (restoredBetween));
}

TEST (SendMode, DeletedProcessorIsNeverTouched)
{
    // The processor lives in storage the test keeps. Once it is destroyed the
    // storage is filled with a pattern (the send choice reading "not made"): a
    // posted task that reached it anyway would follow garbage pointers and
    // crash, or leave a mark.
    constexpr unsigned char poison = 0xA5;
    constexpr std::size_t alignment = std::max<std::size_t> (alignof (AurevoProcessor), 64);
    const std::size_t size = (sizeof (AurevoProcessor) + alignment - 1) / alignment * alignment;
    std::unique_ptr<unsigned char, decltype (&std::free)> storage (
        static_cast<unsigned char*> (std::aligned_alloc (alignment, size)), &std::free);
    ASSERT_NE (storage, nullptr);

    std::weak_ptr<std::atomic<bool>> flag;
    std::size_t choiceAt = 0;
    {
        auto* p = new (storage.get()) AurevoProcessor();
        flag = p->alive;
        choiceAt = (std::size_t) (reinterpret_cast<unsigned char*> (&p->sendModeChosen) - storage.get());
        p->updateTrackProperties (track ("Aux"));
        p->~AurevoProcessor();
    }
    std::memset (storage.get(), poison, size);
    storage.get()[choiceAt] = 0;

    auto stillHeld = flag.lock();
    ASSERT_NE (stillHeld, nullptr) << "the posted task keeps the flag alive";
    EXPECT_FALSE (stillHeld->load());
    stillHeld.reset();

    pumpMessages();
    EXPECT_TRUE (flag.expired()) << "the task ran and released the flag";
    storage.get()[choiceAt] = poison;
    EXPECT_TRUE (std::all_of (storage.get(), storage.get() + size, [] (unsigned char b) { return b == poison; }));
}

TEST (SendMode, CalledFromAnotherThreadStillWritesOnTheMessageThread)
{
    AurevoProcessor p;
    std::atomic<bool> wroteOnMessageThread { false };

    struct ThreadCheck : juce::AudioProcessorParameter::Listener
    {
        std::atomic<bool>& flag;
        explicit ThreadCheck (std::atomic<bool>& f) : flag (f) {}
        void parameterValueChanged (int, float) override
        {
            flag = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        void parameterGestureChanged (int, bool) override {}
    } check (wroteOnMessageThread);

    p.parameters.getParameter ("wet100")->addListener (&check);
    std::thread host ([&] { p.updateTrackProperties (track ("FX")); });
    host.join();
    pumpMessages();
    EXPECT_TRUE (inSendMode (p));
    EXPECT_TRUE (wroteOnMessageThread.load());
    p.parameters.getParameter ("wet100")->removeListener (&check);
}
