#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include "TempHome.h"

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
} // namespace

int main (int argc, char** argv)
{
    // The whole run happens as a user with no files of their own and nothing
    // installed: a window size, sounds or responses the machine's user left
    // behind, or the package's factory library, never reach a test. Tests that
    // need such files make them, most under a TempHome of their own.
    const testing_support::TempHome home;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
