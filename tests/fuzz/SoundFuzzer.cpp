// A sound file as it might arrive in a preset pack or off a damaged disk.
#include "FuzzSupport.h"
#include "TempHome.h"
#include "sounds/SoundFiles.h"

#include <cstdint>

namespace
{
const juce::String pluginKey ("ZQ-Aurevo");
const juce::String soundName ("fuzz");

/** The sounds folder of a temporary home, kept for the whole run: the file is
    rewritten for every input. */
struct SoundFolder
{
    testing_support::TempHome home;
    juce::File file;

    SoundFolder()
    {
        const auto folder = zqpresets::folderFor (pluginKey);
        folder.createDirectory();
        file = folder.getChildFile (soundName + ".zqsuono");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& rig = fuzzing::rig();
    static SoundFolder sounds;

    rig.reset();
    const auto before = fuzzing::Rig::stateOf (rig.processor);
    if (! sounds.file.replaceWithData (data, size))
        fuzzing::Rig::fail ("cannot write " + sounds.file.getFullPathName());

    if (zqpresets::load (rig.processor, pluginKey, soundName))
    {
        rig.checkRoundTrip();
    }
    else
    {
        // A refused sound leaves the processor as it was.
        const auto after = fuzzing::Rig::stateOf (rig.processor);
        if (after != before)
            fuzzing::Rig::fail ("a refused sound changed the state", before, after);
    }
    return 0;
}
