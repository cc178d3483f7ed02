// The factory sounds as a generic LV2 host's preset browser offers them: every
// preset the bundle lists, restored into an instance through lilv, leaves the
// plug-in in the state its sound file gives (each parameter and both response
// paths), and the bundle lists one preset per sound besides the framework's
// single program.

#include "Lv2Plugin.h"

#include <gtest/gtest.h>
#include <lv2/presets/presets.h>

#include <map>

namespace
{
struct SoundFile
{
    juce::String machine, name;
    std::unique_ptr<juce::XmlElement> state;
};

/** The state a sound file holds: the framework's binary block (magic, length, XML). */
std::unique_ptr<juce::XmlElement> stateOf (const juce::File& file)
{
    const auto xml = juce::XmlDocument::parse (file);
    juce::MemoryBlock block;
    if (xml == nullptr || ! block.fromBase64Encoding (xml->getAllSubText().trim()) || block.getSize() < 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto length = std::min<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 8);
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) strnlen (bytes + 8, length)));
}

/** Every sound file the build wrote, by its preset label "MACHINE: name". */
std::map<std::string, SoundFile> soundFiles()
{
    std::map<std::string, SoundFile> files;
    for (const auto& f : juce::File (AUREVO_FACTORY_SOUNDS_DIR).findChildFiles (juce::File::findFiles, true, "*.zqsuono"))
    {
        SoundFile s { f.getParentDirectory().getFileName(), f.getFileNameWithoutExtension(), stateOf (f) };
        files.emplace ((s.machine + ": " + s.name).toStdString(), std::move (s));
    }
    return files;
}

/** What a restore sets: each parameter's value and the two responses. */
std::map<juce::String, juce::String> settingsOf (const juce::XmlElement& state)
{
    std::map<juce::String, juce::String> settings;
    for (auto* name : { "ir1", "ir2" })
        settings[name] = state.getStringAttribute (name);
    for (auto* child : state.getChildIterator())
        if (child->hasAttribute ("id"))
            settings[child->getStringAttribute ("id")] = juce::String (child->getDoubleAttribute ("value"), 6);
    return settings;
}
} // namespace

TEST (Lv2Presets, EachRestoresTheSettingsOfItsSoundFile)
{
    lv2test::World world;
    lv2test::UridMap urids;
    const auto* plugin = world.plugin (AUREVO_LV2_URI);
    ASSERT_NE (plugin, nullptr) << "LV2_PATH=" << (getenv ("LV2_PATH") ? getenv ("LV2_PATH") : "");

    auto files = soundFiles();
    ASSERT_FALSE (files.empty());

    LilvNode* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (world.get(), LILV_NS_RDFS "label");
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    std::map<std::string, int> restored;

    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world.get(), preset);
        LilvNodes* labels = lilv_world_find_nodes (world.get(), preset, label, nullptr);
        const std::string name = labels != nullptr && lilv_nodes_size (labels) > 0
                                     ? lilv_node_as_string (lilv_nodes_get_first (labels)) : "";
        lilv_nodes_free (labels);
        if (name == "ZQ-Aurevo")   // the framework's single program
            continue;

        SCOPED_TRACE (name);
        const auto file = files.find (name);
        ASSERT_NE (file, files.end()) << "a preset with no sound file";
        ASSERT_NE (file->second.state, nullptr);

        LilvState* state = lilv_state_new_from_world (world.get(), urids.feature(), preset);
        ASSERT_NE (state, nullptr);

        // Into an instance that holds other settings, as a host's would.
        lv2test::Instance instance (world, *plugin, urids, 48000.0);
        ASSERT_TRUE (instance.isValid());
        instance.setParameter (AUREVO_LV2_URI ":e2_on", 1.0f);
        instance.setParameter (AUREVO_LV2_URI ":mix", 0.9f);
        instance.restore (*state);
        instance.runBlock (lv2test::Instance::blockSize);
        lilv_state_free (state);

        const auto after = instance.savedState();
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (settingsOf (*after), settingsOf (*file->second.state));
        ++restored[name];
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);

    EXPECT_EQ (restored.size(), files.size());
    for (const auto& [name, count] : restored)
        EXPECT_EQ (count, 1) << name;
}
