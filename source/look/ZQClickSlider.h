#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's knob: a slider that reports every press, drag and wheel event,
    and moves a parameter with few positions exactly one position per wheel notch
    (or per fixed amount of smooth scrolling). Message thread only. */
class ZQClickSlider : public juce::Slider
{
public:
    ZQClickSlider() = default;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Called after every mouse-down, every drag event and every handled wheel event. */
    std::function<void()> onTouch;
    /** Smooth-scroll delta gathered towards the next step. */
    float wheelAccum = 0.0f;
    /** Millisecond counter at the last wheel step. */
    juce::uint32 lastWheelStepMs = 0;

    /** Ranges of at most this many positions are stepped by the wheel; longer ones are continuous. */
    static constexpr int maxSteppedPositions = 24;

protected:
    /** The millisecond counter the wheel timing reads (a test replaces it). */
    virtual juce::uint32 nowMs() const { return juce::Time::getMillisecondCounter(); }

private:
    int numPositions() const;
    void step (int direction, int positions);
    void touched() const;
};
