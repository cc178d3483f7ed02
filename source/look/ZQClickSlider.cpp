#include "ZQClickSlider.h"

namespace
{
// Trackpads report small deltas; about a fifth of a notch of travel makes one step.
constexpr float smoothStepThreshold = 0.22f;
// A smooth gesture keeps adding up for this long after its last step.
constexpr juce::uint32 smoothWindowMs = 350;
// Notched wheels often send a burst per click; one step per notch within this time.
constexpr juce::uint32 notchDebounceMs = 60;
// Continuous knobs move at 35 % of the framework's wheel speed.
constexpr float continuousWheelScale = 0.35f;
} // namespace

void ZQClickSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);
    touched();
}

void ZQClickSlider::mouseDrag (const juce::MouseEvent& e)
{
    juce::Slider::mouseDrag (e);
    touched();
}

int ZQClickSlider::numPositions() const
{
    const auto range = getRange();
    const auto interval = getInterval();
    if (interval <= 0.0)
        return 0;
    const auto intervals = std::lround (range.getLength() / interval);
    return intervals < maxSteppedPositions ? (int) intervals + 1 : 0;
}

void ZQClickSlider::step (int direction, int positions)
{
    const auto min = getMinimum();
    const auto span = getMaximum() - min;
    const auto last = positions - 1;
    const auto index = juce::jlimit (0L, (long) last, std::lround ((getValue() - min) / span * last) + direction);
    setValue (min + (double) index * span / last, juce::sendNotificationSync);
}

void ZQClickSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Momentum after the finger has left the pad would overshoot a stepped knob.
    if (wheel.isInertial)
        return;

    const auto positions = numPositions();
    if (positions >= 2 && getMaximum() > getMinimum())
    {
        const auto d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
        const auto v = wheel.isReversed ? -d : d;

        if (d != 0.0f)
        {
            const auto now = nowMs();
            const auto elapsed = now - lastWheelStepMs; // wraps like the counter itself

            if (wheel.isSmooth)
            {
                wheelAccum = v + (elapsed <= smoothWindowMs ? wheelAccum : 0.0f);
                if (std::abs (wheelAccum) >= smoothStepThreshold)
                {
                    const auto direction = wheelAccum > 0.0f ? 1 : -1;
                    wheelAccum = 0.0f;
                    lastWheelStepMs = now;
                    step (direction, positions);
                }
            }
            else if (elapsed >= notchDebounceMs)
            {
                lastWheelStepMs = now;
                step (v > 0.0f ? 1 : -1, positions);
            }
        }
    }
    else
    {
        auto slower = wheel;
        slower.deltaX *= continuousWheelScale;
        slower.deltaY *= continuousWheelScale;
        juce::Slider::mouseWheelMove (e, slower);
    }

    touched();
}

void ZQClickSlider::touched() const
{
    if (onTouch)
        onTouch();
}
