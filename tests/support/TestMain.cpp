#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
// The framework's timers and async calls need a message manager for the whole run.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

/** The whole run happens as a user with no files of their own and nothing
    installed: a window size, sounds or responses the machine's user left
    behind, or the package's factory library, never reach a test. Tests that
    need such files make them, most under a TempHome of their own. */
class EmptyHome
{
public:
    EmptyHome()
    {
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("aurevo-tests-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
            return;
        folder = juce::File (pattern);
        setenv ("HOME", pattern.c_str(), 1);
        setenv ("XDG_DATA_DIRS", (pattern + "/share").c_str(), 1);
        unsetenv ("XDG_DATA_HOME");
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~EmptyHome()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

private:
    juce::File folder;
};
} // namespace

int main (int argc, char** argv)
{
    const EmptyHome home;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
