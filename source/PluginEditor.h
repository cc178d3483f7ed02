#pragma once

#include "EditorSize.h"
#include "MachineBoxAttachment.h"
#include "PluginProcessor.h"
#include "dsp/Routings.h"
#include "look/AurLookAndFeel.h"
#include "look/ZQClickSlider.h"
#include "look/ZQStudioLogo.h"
#include "sounds/SoundButton.h"

#include <array>
#include <memory>

/** The plug-in's window: two engine panels, the routing panel with MIX and
    INFINITE, the LCD strip, INSERT / SEND and the sounds button, laid out for
    960 x 640 and scaled as a whole. The user sizes it from 75 % to 200 % at the
    design's 3:2 (the corner or the host's frame), and the next editor opens at
    the size chosen last; a host's content scale comes on top through the
    framework's editor transform, or where the host tells none, the screen's
    own scale when the framework applies none (see aur::desktopScaleFor).

    Message thread only. Parameters are read through the tree's atomic raw
    values and written as host gestures (or by the attachments); a 50 ms timer
    refreshes highlights and repaints only when something visible changed. */
class AurevoEditor : public juce::AudioProcessorEditor,
                     private juce::Timer
{
public:
    explicit AurevoEditor (AurevoProcessor&);
    ~AurevoEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A host that tells no scale of its own passes 1: the screen's scale stands then. */
    void setScaleFactor (float newScale) override;

    /** The window's size as a share of the design size (1 = 960 x 640), before any host scale. */
    float userScale() const;
    /** Sizes the window to `scale` of the design size, clamped to the allowed range. */
    void setUserScale (float scale);

    /** Caption under knob `knob` (0..7) of engine `engine` (0, 1); empty for any other index. */
    juce::String knobName (int engine, int knob) const;
    /** Value box text of that knob; empty for any other index. */
    juce::String knobValue (int engine, int knob) const;
    /** "1: HALL 3.63 s" or "1: ROOM OFF". */
    juce::String engineSummary (int engine) const;
    /** Right-hand LCD text: the touched knob for 4 s after the touch, else MIX or SEND. */
    juce::String readout() const;

    /** Opens the impulse-response menu of an engine below `anchor`. */
    void showIrMenu (int engine, juce::Component* anchor);

    static constexpr int knobsPerEngine = 8;
    static constexpr int mixKnobIndex = 8;
    /** Parameter short name of each engine knob, in knob order. */
    static constexpr std::array<const char*, knobsPerEngine> kKnobIds { "decay", "pre", "tone", "mod",
                                                                        "p1", "p2", "level", "pan" };

protected:
    /** The millisecond counter touches and the readout's hold are timed by (a test replaces it). */
    virtual juce::uint32 nowMs() const { return juce::Time::getMillisecondCounter(); }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    struct EngineUI
    {
        std::array<ZQClickSlider, knobsPerEngine> knobs;
        std::array<std::unique_ptr<SliderAttachment>, knobsPerEngine> knobAttachments;
        juce::ComboBox machineBox;
        std::unique_ptr<MachineBoxAttachment> machineAttachment;
        juce::TextButton onButton { "ON" };
        juce::TextButton irButton { "SCEGLI IR" };
        juce::Rectangle<int> area;
    };

    /** Holds every control at design coordinates; one transform scales it to the window. */
    struct ScaledContent : juce::Component
    {
        explicit ScaledContent (AurevoEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override { editor.paintDesign (g); }
        void resized() override { editor.layoutDesign(); }
        AurevoEditor& editor;
    };

    void timerCallback() override;

    void layoutDesign();
    void paintDesign (juce::Graphics&);

    void buildEngine (int engine);
    void configureKnob (ZQClickSlider&, double doubleClickValue, int engine, int knob);
    void refreshControls();
    juce::String stateSignature() const;

    /** One host gesture; skipped when the tree has no such parameter. */
    void writeParameter (const juce::String& id, float normalised);
    /** Flips a bool parameter by its normalised value. */
    void toggleParameter (const juce::String& id);

    int machineOf (int engine) const;
    float raw (const juce::String& id) const;
    juce::String mixText() const;
    void paintEngine (juce::Graphics&, int engine) const;
    void paintLcd (juce::Graphics&) const;

    AurevoProcessor& processorRef;
    aur::EditorSizeSetting sizeSetting;
    juce::ComponentBoundsConstrainer sizeLimits;
    ScaledContent content { *this };
    float screenScale = 1.0f;
    bool storesSize = false;
    juce::String lastSignature;
    AurLookAndFeel laf;
    juce::TooltipWindow tooltipWindow { this };
    std::array<EngineUI, AurevoProcessor::numEngines> engines;
    ZQClickSlider mixKnob;
    std::unique_ptr<SliderAttachment> mixAttachment;
    std::array<juce::TextButton, aur::routingCount> routingButtons;
    juce::TextButton infiniteButton { "INFINITE" };
    juce::TextButton insertButton { "INSERT" };
    juce::TextButton sendButton { "SEND" };
    zqpresets::Button soundButton;
    ZQStudioLogo logo;
    std::unique_ptr<juce::FileChooser> irChooser;
    juce::Rectangle<int> lcdArea;
    juce::Rectangle<int> centreArea;
    int touchedEngine = -1;
    int touchedKnob = -1;
    juce::uint32 touchTimeMs = 0;

    friend struct AurevoEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AurevoEditor)
};
