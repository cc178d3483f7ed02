#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

namespace testing_support
{
/** Points HOME (and so every per-user folder the framework knows) at a fresh
    folder for the life of the object. ctest runs each test in its own process,
    so tests running in parallel never share a home. */
class TempHome
{
public:
    TempHome()
    {
        const auto* oldHome = std::getenv ("HOME");
        savedHome = oldHome != nullptr ? juce::String (oldHome) : juce::String();
        const auto* oldData = std::getenv ("XDG_DATA_HOME");
        hadDataHome = oldData != nullptr;
        savedDataHome = hadDataHome ? juce::String (oldData) : juce::String();

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("aurevo-home-" + juce::String ((int) getpid()) + "-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DATA_HOME");
    }

    ~TempHome()
    {
        setenv ("HOME", savedHome.toRawUTF8(), 1);
        if (hadDataHome)
            setenv ("XDG_DATA_HOME", savedDataHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& path() const { return folder; }

private:
    juce::File folder;
    juce::String savedHome, savedDataHome;
    bool hadDataHome = false;
};
} // namespace testing_support
