/*
 * Lets a test drive a plug-in editor by hand and look at its private state. A test builds an
 * OpenEditor on a processor, reaches the editor through its pointer operators, and hands it to the
 * static accessors, which keep nothing themselves. With the default ClockedEditor, the test sets
 * the time first and then runs the timer callback, so the callback sees the new time.
 */
#pragma once

#include "MachineNames.h"
#include "PluginEditor.h"
#include "sounds/SoundFiles.h"

/** Reaches the editor's private controls and state for tests; the editor befriends it. */
struct AurevoEditorTestAccess
{
    /* Both indices must be in range: they are cast to size_t unchecked, so -1 would turn into a
       huge index. */
    static ZQClickSlider& knob (AurevoEditor& ed, int engine, int k) { return ed.engines[(size_t) engine].knobs[(size_t) k]; }
    static ZQClickSlider& mixKnob (AurevoEditor& ed) { return ed.mixKnob; }
    static juce::ComboBox& machineBox (AurevoEditor& ed, int engine) { return ed.engines[(size_t) engine].machineBox; }
    static juce::TextButton& onButton (AurevoEditor& ed, int engine) { return ed.engines[(size_t) engine].onButton; }
    static juce::TextButton& irButton (AurevoEditor& ed, int engine) { return ed.engines[(size_t) engine].irButton; }
    static juce::TextButton& routingButton (AurevoEditor& ed, int i) { return ed.routingButtons[(size_t) i]; }
    static juce::TextButton& infiniteButton (AurevoEditor& ed) { return ed.infiniteButton; }
    static juce::TextButton& insertButton (AurevoEditor& ed) { return ed.insertButton; }
    static juce::TextButton& sendButton (AurevoEditor& ed) { return ed.sendButton; }
    static juce::TextButton& soundButton (AurevoEditor& ed) { return ed.soundButton; }
    static ZQStudioLogo& logo (AurevoEditor& ed) { return ed.logo; }
    /* The area comes back as a copy, so ask again after a layout change. */
    static juce::Rectangle<int> engineArea (const AurevoEditor& ed, int engine) { return ed.engines[(size_t) engine].area; }
    static juce::Rectangle<int> lcdArea (const AurevoEditor& ed) { return ed.lcdArea; }
    static juce::Rectangle<int> centreArea (const AurevoEditor& ed) { return ed.centreArea; }
    static int touchedEngine (const AurevoEditor& ed) { return ed.touchedEngine; }
    static int touchedKnob (const AurevoEditor& ed) { return ed.touchedKnob; }
    static juce::uint32 touchTimeMs (const AurevoEditor& ed) { return ed.touchTimeMs; }
    /* This is a reference to the live string; copy it before a tick to compare old with new. */
    static const juce::String& lastSignature (const AurevoEditor& ed) { return ed.lastSignature; }
    /* Runs the callback at once on the calling thread, with no message loop needed. */
    static void tick (AurevoEditor& ed) { ed.timerCallback(); }
    static bool timerRunning (const AurevoEditor& ed) { return ed.isTimerRunning(); }
    static int timerInterval (const AurevoEditor& ed) { return ed.getTimerInterval(); }
};

/** An editor whose clock the test sets, so holds and expiries need no sleeping. */
class ClockedEditor : public AurevoEditor
{
public:
    using AurevoEditor::AurevoEditor;
    /* Stands still until the test assigns it: after now += 500, nowMs() gives 100500. */
    juce::uint32 now = 100000;

protected:
    juce::uint32 nowMs() const override { return now; }
};

/** Owns an editor the way a host does: tells the processor before deleting it. */
template <typename EditorType = ClockedEditor>
struct OpenEditor
{
    explicit OpenEditor (AurevoProcessor& p) : processor (p), editor (std::make_unique<EditorType> (p)) {}
    ~OpenEditor()
    {
        /* The processor is handed the editor's address, so this must come before the reset. */
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    EditorType& operator*() { return *editor; }
    EditorType* operator->() { return editor.get(); }

    /* Held by reference and used in the destructor, so the processor must outlive this object. */
    AurevoProcessor& processor;
    std::unique_ptr<EditorType> editor;
};
