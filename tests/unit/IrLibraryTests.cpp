// The impulse-response library on its own: no processor, no parameters, a
// delivery that only records what reaches it.

#include "IrLibraryAccess.h"
#include "IrTestFiles.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using Access = IrLibraryTestAccess;
using testing_support::AudioFileKind;

namespace
{
/** Records every call, with the engine's status as it stood at that moment. */
class RecordingDelivery : public aur::IrDelivery
{
public:
    struct Call
    {
        int engine = -1;
        bool received = false;  ///< receive(), else refuse()
        bool trueStereo = false;
        bool hasFirst = false, hasSecond = false;
        bool firstIsTrueStereo = false;
        juce::String statusMeanwhile;
        bool afterClose = false;
    };

    const aur::IrLibrary* library = nullptr;
    std::atomic<bool> closed { false };

    void receive (int engine, aur::IrHandover::Response&& response, bool trueStereo) override
    {
        record ({ engine, true, trueStereo, response.first != nullptr, response.second != nullptr,
                  response.first != nullptr && response.first->isTrueStereo(), statusOf (engine), closed.load() });
    }

    void refuse (int engine) override
    {
        record ({ engine, false, false, false, false, false, statusOf (engine), closed.load() });
    }

    std::vector<Call> calls()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        return log;
    }

private:
    juce::String statusOf (int engine) const { return library != nullptr ? library->getStatus (engine) : juce::String(); }

    void record (Call c)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        log.push_back (std::move (c));
    }

    std::mutex mutex;
    std::vector<Call> log;
};

class IrLibraryAlone : public ::testing::Test
{
protected:
    testing_support::TempFolder folder;
    RecordingDelivery delivery;
    std::unique_ptr<aur::IrLibrary> library = std::make_unique<aur::IrLibrary> (delivery);

    void SetUp() override { delivery.library = library.get(); }

    static std::array<aur::IrLibrary::Wanted, aur::IrLibrary::numEngines> impulseOn (int engine)
    {
        std::array<aur::IrLibrary::Wanted, aur::IrLibrary::numEngines> wanted {};
        wanted[(size_t) engine].impulse = true;
        return wanted;
    }

    juce::File write (const juce::String& name, int channels, int length, AudioFileKind kind = AudioFileKind::wav)
    {
        auto f = folder.file (name);
        EXPECT_TRUE (testing_support::writeAudioFile (f, testing_support::distinctSamples (channels, length), 48000.0, kind));
        return f;
    }
};
} // namespace

struct DeliveryCase
{
    int engine;
    int channels;
    const char* status;
};

std::ostream& operator<< (std::ostream& os, const DeliveryCase& c)
{
    return os << "engine " << c.engine + 1 << ", " << c.channels << " channels";
}

class IrLibraryDelivers : public IrLibraryAlone, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P (IrLibraryDelivers, ToTheEngineAskedAndOnlyThenShowsTheStatus)
{
    const auto& c = GetParam();
    library->setPath (c.engine, write ("Hall A.wav", c.channels, 9600).getFullPathName());
    library->tick (impulseOn (c.engine));
    ASSERT_TRUE (Access::waitForLoad (*library));

    const auto calls = delivery.calls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].engine, c.engine);
    EXPECT_TRUE (calls[0].received);
    EXPECT_EQ (calls[0].trueStereo, c.channels >= 4);
    EXPECT_TRUE (calls[0].hasFirst);
    // A true-stereo file is one convolver that takes each input to both outputs.
    EXPECT_FALSE (calls[0].hasSecond);
    EXPECT_EQ (calls[0].firstIsTrueStereo, c.channels >= 4);
    // The editor must never announce a response the engine does not hold yet.
    EXPECT_EQ (calls[0].statusMeanwhile, "");
    EXPECT_EQ (library->getStatus (c.engine), c.status);
    EXPECT_EQ (library->getStatus (1 - c.engine), "");
}

INSTANTIATE_TEST_SUITE_P (Files, IrLibraryDelivers, ::testing::Values (
    DeliveryCase { 0, 1, "Hall A  0.2 s  MONO" },
    DeliveryCase { 1, 2, "Hall A  0.2 s  ST" },
    DeliveryCase { 1, 4, "Hall A  0.2 s  TRUE ST" }),
    [] (const auto& info) { return "engine" + std::to_string (info.param.engine + 1) + "_" + std::to_string (info.param.channels) + "ch"; });

TEST_F (IrLibraryAlone, UnreadableFileIsRefusedToItsEngineBeforeTheStatusSaysSo)
{
    library->setPath (1, folder.file ("missing.wav").getFullPathName());
    library->tick (impulseOn (1));
    ASSERT_TRUE (Access::waitForLoad (*library));

    const auto calls = delivery.calls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].engine, 1);
    EXPECT_FALSE (calls[0].received);
    EXPECT_EQ (calls[0].statusMeanwhile, "");
    EXPECT_EQ (library->getStatus (1), "file non leggibile: missing.wav");
}

// Closing while a file is decoded (at several points of the decode): close()
// returns within its bound, and from then on nothing reaches the delivery,
// which its owner may destroy at once.
class IrLibraryClosedDuringLoad : public IrLibraryAlone, public ::testing::WithParamInterface<int> {};

TEST_P (IrLibraryClosedDuringLoad, LeavesTheDeliveryAloneFromThenOn)
{
    // A 12 s four-channel FLAC takes a while to decode.
    static testing_support::TempFolder longFiles;
    static const auto file = [&]
    {
        auto f = longFiles.file ("long.flac");
        testing_support::writeAudioFile (f, testing_support::distinctSamples (4, 12 * 48000), 48000.0, AudioFileKind::flac);
        return f;
    }();

    library->setPath (0, file.getFullPathName());
    library->tick (impulseOn (0));
    ASSERT_TRUE (Access::loading (*library));
    std::this_thread::sleep_for (std::chrono::milliseconds (GetParam()));

    const auto gate = Access::gate (*library);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    library->close();
    delivery.closed.store (true);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, (double) aur::IrLibrary::loaderDrainTimeoutMs);
    EXPECT_FALSE (gate->enter());

    library.reset();  // joins the loader thread: every call it made is recorded
    for (const auto& call : delivery.calls())
        EXPECT_FALSE (call.afterClose);
}

INSTANTIATE_TEST_SUITE_P (AfterMilliseconds, IrLibraryClosedDuringLoad, ::testing::Values (0, 10, 40));
