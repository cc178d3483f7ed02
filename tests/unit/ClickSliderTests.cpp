#include "look/ZQClickSlider.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::mouseEventAt;

namespace
{
/** A knob whose wheel clock the test sets. */
class ClockedSlider : public ZQClickSlider
{
public:
    juce::uint32 now = 0;

protected:
    juce::uint32 nowMs() const override { return now; }
};

struct Wheel
{
    juce::uint32 atMs;
    float deltaX, deltaY;
    bool smooth = false;
    bool reversed = false;
    bool inertial = false;
    double valueAfter; // the knob's value once this event is handled
};

Wheel notch (juce::uint32 at, float dy, double after) { return { at, 0.0f, dy, false, false, false, after }; }
Wheel smooth (juce::uint32 at, float dy, double after) { return { at, 0.0f, dy, true, false, false, after }; }

struct WheelCase
{
    const char* name;
    double min, max, interval, start;
    std::vector<Wheel> events;
    int touches;
    float accumAfter;
};

std::ostream& operator<< (std::ostream& os, const WheelCase& c) { return os << c.name; }

void configure (ZQClickSlider& s, double min, double max, double interval, double start)
{
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    s.setRange (min, max, interval);
    s.setValue (start, juce::dontSendNotification);
    s.setSize (72, 72);
}
} // namespace

class WheelStepping : public ::testing::TestWithParam<WheelCase> {};

TEST_P (WheelStepping, MovesAsTheTableSays)
{
    const auto& c = GetParam();
    ClockedSlider knob;
    configure (knob, c.min, c.max, c.interval, c.start);
    int touches = 0;
    knob.onTouch = [&] { ++touches; };

    for (size_t i = 0; i < c.events.size(); ++i)
    {
        const auto& w = c.events[i];
        knob.now = w.atMs;
        juce::MouseWheelDetails details {};
        details.deltaX = w.deltaX;
        details.deltaY = w.deltaY;
        details.isSmooth = w.smooth;
        details.isReversed = w.reversed;
        details.isInertial = w.inertial;
        knob.mouseWheelMove (mouseEventAt (knob, { 36.0f, 36.0f }, (juce::int64) w.atMs), details);
        EXPECT_NEAR (knob.getValue(), w.valueAfter, 1.0e-6) << "after event " << i;
    }
    EXPECT_EQ (touches, c.touches);
    EXPECT_FLOAT_EQ (knob.wheelAccum, c.accumAfter);
}

// 0..23 in steps of 1 is the longest stepped range (24 positions); 0..24 is continuous.
INSTANTIATE_TEST_SUITE_P (ClickSlider, WheelStepping, ::testing::Values (
    WheelCase { "notch_up_moves_one_position", 0, 23, 1, 5, { notch (1000, 0.2f, 6) }, 1, 0.0f },
    WheelCase { "notch_down_moves_one_position", 0, 23, 1, 5, { notch (1000, -0.2f, 4) }, 1, 0.0f },
    WheelCase { "big_notch_still_moves_one", 0, 23, 1, 5, { notch (1000, 3.0f, 6) }, 1, 0.0f },
    WheelCase { "two_notches_30ms_apart_move_one", 0, 23, 1, 5,
                { notch (1000, 0.2f, 6), notch (1030, 0.2f, 6) }, 2, 0.0f },
    WheelCase { "notches_60ms_apart_move_two", 0, 23, 1, 5,
                { notch (1000, 0.2f, 6), notch (1060, 0.2f, 7) }, 2, 0.0f },
    WheelCase { "debounce_counts_from_the_last_step", 0, 23, 1, 5,
                { notch (1000, 0.2f, 6), notch (1050, 0.2f, 6), notch (1070, 0.2f, 7) }, 3, 0.0f },
    WheelCase { "smooth_tenths_step_on_the_third_within_350ms", 0, 23, 1, 5,
                { smooth (1000, 0.3f, 6), smooth (1100, 0.1f, 6), smooth (1200, 0.1f, 6), smooth (1300, 0.1f, 7) },
                4, 0.0f },
    WheelCase { "smooth_window_runs_from_the_last_step", 0, 23, 1, 5,
                { smooth (1000, 0.3f, 6), smooth (1200, 0.1f, 6), smooth (1400, 0.1f, 6), smooth (1600, 0.1f, 6) },
                4, 0.1f },
    WheelCase { "smooth_excess_is_dropped", 0, 23, 1, 5,
                { smooth (1000, 0.9f, 6), smooth (1010, 0.1f, 6) }, 2, 0.1f },
    WheelCase { "smooth_down", 0, 23, 1, 5, { smooth (1000, -0.25f, 4) }, 1, 0.0f },
    WheelCase { "inertial_changes_nothing_and_fires_nothing", 0, 23, 1, 5,
                { { 1000, 0.0f, 0.5f, true, false, true, 5 }, { 1100, 0.0f, 0.5f, false, false, true, 5 } }, 0, 0.0f },
    WheelCase { "reversed_inverts_the_direction", 0, 23, 1, 5,
                { { 1000, 0.0f, 0.2f, false, true, false, 4 } }, 1, 0.0f },
    WheelCase { "horizontal_uses_the_negated_x_delta", 0, 23, 1, 5,
                { { 1000, 0.3f, 0.1f, false, false, false, 4 }, { 1100, -0.3f, 0.1f, false, false, false, 5 } },
                2, 0.0f },
    WheelCase { "zero_delta_moves_nothing_but_touches", 0, 23, 1, 5,
                { { 1000, 0.0f, 0.0f, false, false, false, 5 } }, 1, 0.0f },
    WheelCase { "top_position_is_clamped", 0, 23, 1, 23, { notch (1000, 0.2f, 23) }, 1, 0.0f },
    WheelCase { "bottom_position_is_clamped", 0, 23, 1, 0, { notch (1000, -0.2f, 0) }, 1, 0.0f },
    WheelCase { "three_positions_step_between_min_mid_max", -1, 1, 1, 0,
                { notch (1000, 0.2f, 1), notch (1100, 0.2f, 1), notch (1200, -0.2f, 0) }, 3, 0.0f },
    // Continuous: the framework's wheel with 0.35 of the delta, bumping by at least one interval.
    WheelCase { "25_positions_are_continuous_so_30ms_is_no_debounce", 0, 24, 1, 5,
                { notch (1000, 0.2f, 6), notch (1030, 0.2f, 7) }, 2, 0.0f },
    WheelCase { "continuous_moves_at_35_percent_of_the_framework_step", 0, 1, 0, 0.5,
                { notch (1000, 1.0f, 0.5 + 0.35 * 0.15) }, 1, 0.0f },
    WheelCase { "continuous_reversed", 0, 1, 0, 0.5,
                { { 1000, 0.0f, 1.0f, false, true, false, 0.5 - 0.35 * 0.15 } }, 1, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ClickSlider, StartsWithNothingAccumulated)
{
    ZQClickSlider knob;
    EXPECT_FALSE (knob.onTouch);
    EXPECT_EQ (knob.wheelAccum, 0.0f);
    EXPECT_EQ (knob.lastWheelStepMs, 0u);
}

TEST (ClickSlider, PressAndDragTouchReleaseDoesNot)
{
    ZQClickSlider knob;
    configure (knob, 0, 1, 0, 0.5);
    knob.setMouseDragSensitivity (220);
    int touches = 0;
    knob.onTouch = [&] { ++touches; };

    knob.mouseDown (mouseEventAt (knob, { 36.0f, 36.0f }, 1000, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (touches, 1);
    knob.mouseDrag (mouseEventAt (knob, { 36.0f, 30.0f }, 1010, juce::ModifierKeys::leftButtonModifier));
    knob.mouseDrag (mouseEventAt (knob, { 36.0f, 20.0f }, 1020, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (touches, 3);
    knob.mouseUp (mouseEventAt (knob, { 36.0f, 20.0f }, 1030));
    EXPECT_EQ (touches, 3);
}

TEST (ClickSlider, AnEmptyCallbackIsNotCalled)
{
    ClockedSlider knob;
    configure (knob, 0, 23, 1, 5);
    knob.now = 1000;
    juce::MouseWheelDetails details {};
    details.deltaY = 0.2f;
    knob.mouseWheelMove (mouseEventAt (knob, { 36.0f, 36.0f }, 1000), details);
    knob.mouseDown (mouseEventAt (knob, { 36.0f, 36.0f }, 1010, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (knob.getValue(), 6.0);
    EXPECT_EQ (knob.lastWheelStepMs, 1000u);
}
