#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The factory sounds: sound files the package installs read-only, one folder
    per machine ("HALL/Sala per archi.zqsuono"). They are read exactly as the
    user's sounds are; nothing here writes, renames or deletes them. Message
    thread (or a tool's main thread) only. */
namespace zqpresets
{
/** The folder of factory sounds. On Linux the first "zq-aurevo/suoni" under the
    XDG data folders, found as the factory impulse responses are (the package
    puts it in /usr/share). Not created. */
juce::File factoryFolder();

struct FactorySound
{
    juce::String machine;   // the folder it lies in: a machine's name
    juce::String name;      // the file name without the extension
    juce::File file;
};

/** The factory sounds in menu order: the machines in the order of the machine
    table (folders of other names after them, by name), each machine's sounds in
    natural order. Only what the sound library would list: regular files whose
    names read back, with the extension in any letter case. `incomplete` tells
    that the folder held more than was read. */
struct FactoryList
{
    std::vector<FactorySound> sounds;
    bool incomplete = false;

    /** The sound of that name in any letter case, or nullptr. */
    const FactorySound* find (const juce::String& name) const;
};

FactoryList scanFactorySounds();
FactoryList scanFactorySounds (const juce::File& folder);
} // namespace zqpresets
