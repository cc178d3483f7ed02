#include "SoundFiles.h"

#include <map>

namespace zqpresets
{
juce::File folderFor (const juce::String&) { return {}; }
bool save (juce::AudioProcessor&, const juce::String&, const juce::String&) { return false; }
bool load (juce::AudioProcessor&, const juce::String&, const juce::String&) { return false; }

juce::String& currentName (juce::AudioProcessor& processor)
{
    static std::map<juce::AudioProcessor*, juce::String> names;
    return names[&processor];
}
} // namespace zqpresets
