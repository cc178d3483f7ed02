// An impulse-response file through the real loader: chosen for engine 1, queued
// by the processor's timer and read, decoded and shaped on the loader thread.
// The first byte picks the file's extension, so that every registered reader
// gets its turn; the rest is the file.
#include "FuzzSupport.h"
#include "IrTestFiles.h"
#include "TestAccess.h"
#include "TestHelpers.h"

#include <cstdint>
#include <thread>

namespace
{
using Access = AurevoProcessorTestAccess;

const char* const extensions[] = { ".wav", ".aif", ".flac", ".ogg" };
constexpr int numExtensions = (int) (sizeof (extensions) / sizeof (extensions[0]));

struct ImpulseRig
{
    testing_support::TempFolder folder;

    explicit ImpulseRig (AurevoProcessor& p)
    {
        testing_support::setParam (p, AurevoProcessor::pid (0, "type"), (float) AurevoProcessor::impulseMachine);
    }
};

/** Waits for the loader: the load itself, then its job leaving the pool. The
    fuzzer's own time-out reports a load that never ends. It polls with short
    sleeps rather than spinning: on two cores a spinning wait takes its time
    from the loader thread it waits for. */
void waitForLoader (AurevoProcessor& p)
{
    const auto poll = std::chrono::microseconds (100);
    while (Access::loading (p))
        std::this_thread::sleep_for (poll);
    while (Access::loaderPool (p).getNumJobs() > 0)
        std::this_thread::sleep_for (poll);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    auto& rig = fuzzing::rig();
    auto& p = rig.processor;
    static ImpulseRig impulse (p);

    const auto file = impulse.folder.file (juce::String ("fuzz") + extensions[data[0] % numExtensions]);
    if (! file.replaceWithData (data + 1, size - 1))
        fuzzing::Rig::fail ("cannot write " + file.getFullPathName());

    // Every input is read from the file itself: nothing cached, nothing
    // remembered from the last request. The loader is idle here, so the
    // status can be cleared without its lock; the load writes a new one.
    Access::clearCache (p);
    Access::irRequest (p, 0) = {};
    Access::irStatus (p, 0) = {};
    p.setIrFile (0, file);
    Access::tick (p);
    waitForLoader (p);

    const auto status = p.getIrStatus (0);
    if (status != "file non leggibile: " + file.getFileName() && ! status.startsWith ("fuzz  "))
        fuzzing::Rig::fail ("unexpected status: " + status);
    return 0;
}
