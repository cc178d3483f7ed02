#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace testing_support
{
/** Points HOME (and so every per-user folder the framework knows) at a fresh
    folder for the life of the object, and the XDG data folders inside it, so
    the factory library is the test's own (factoryFolder(), absent until a test
    makes it) whatever this machine has installed. ctest runs each test in its
    own process, so tests running in parallel never share a home. */
class TempHome
{
public:
    TempHome()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("aurevo-home-" + juce::String ((int) getpid()) + "-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        folder.createDirectory();
        set ("HOME", folder.getFullPathName());
        unset ("XDG_DATA_HOME");
        set ("XDG_DATA_DIRS", systemData().getFullPathName());
    }

    ~TempHome()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->wasSet ? setenv (it->name, it->value.toRawUTF8(), 1) : unsetenv (it->name);
        folder.deleteRecursively();
    }

    const juce::File& path() const { return folder; }

    /** Where the plug-in looks for the factory library during the test. */
    juce::File factoryFolder() const { return systemData().getChildFile ("zq-aurevo/ir"); }

private:
    struct Saved
    {
        const char* name;
        bool wasSet;
        juce::String value;
    };

    juce::File systemData() const { return folder.getChildFile ("share"); }

    void remember (const char* name)
    {
        const auto* old = std::getenv (name);
        saved.push_back ({ name, old != nullptr, old != nullptr ? juce::String (old) : juce::String() });
    }
    void set (const char* name, const juce::String& value)
    {
        remember (name);
        setenv (name, value.toRawUTF8(), 1);
    }
    void unset (const char* name)
    {
        remember (name);
        unsetenv (name);
    }

    juce::File folder;
    std::vector<Saved> saved;
};
} // namespace testing_support
