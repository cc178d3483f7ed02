#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws every control of the editor: black machined knobs with a green value
    arc, dark buttons that light up LCD green when toggled on, LCD-style boxes.
    Holds no state that changes after construction. */
class AurLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AurLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
