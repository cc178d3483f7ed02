#pragma once

#include "PluginProcessor.h"

/** Reaches the processor's private state for tests; the processor befriends it. */
struct AurevoProcessorTestAccess
{
    static double sampleRate (const AurevoProcessor& p) { return p.currentSampleRate; }
    static int maxBlockSize (const AurevoProcessor& p) { return p.maxBlockSize; }
    static int editValue (const AurevoProcessor& p) { return p.editValue.load(); }
    static void setEditValue (AurevoProcessor& p, int v) { p.editValue.store (v); }
    static AurevoProcessor::Engine& engine (AurevoProcessor& p, int e) { return p.engines[(size_t) e]; }
};

#include "sounds/SoundButton.h"

namespace zqpresets
{
/** Reaches the sound button's prompt for tests; the button befriends it. */
struct SoundButtonTestAccess
{
    static void askName (Button& b, const juce::String& initialName) { b.askName (initialName); }
    static juce::AlertWindow* prompt (Button& b) { return b.prompt.get(); }
};
} // namespace zqpresets
