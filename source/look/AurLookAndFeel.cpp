/*
 * Draws the editor's buttons, combo boxes and rotary knobs, and sets the colours the framework's
 * stock drawing uses for menus, alerts, text fields and tooltips. The constructor registers those
 * colours once; the drawing overrides take their fills and outlines straight from the palette and
 * the constants below. The knob is painted in layers from back to front, so the order of its
 * drawing calls matters. Its pointer and its arcs measure angles the same way, clockwise from 12
 * o'clock.
 */
#include "AurLookAndFeel.h"

#include "Fonts.h"
#include "Palette.h"

namespace
{
const juce::Colour outline { 0xff0a1a22 };
const juce::Colour panelText { 0xffe8f4f8 };
const juce::Colour menuBack { 0xff10181c };

// The knob's machined look.
const juce::Colour knobBodyTop { 0xff3b3d42 };
const juce::Colour knobBodyBottom { 0xff09090a };
const juce::Colour knobTick { 0xff050505 };
const juce::Colour capTop { 0xff34363b };
const juce::Colour capBottom { 0xff111214 };
const juce::Colour capRim { 0xff4a4d53 };
const juce::Colour pointer { 0xfff2f2f2 };

constexpr juce::uint8 dimAlpha = 0x59; // 0.35 of full
constexpr float cornerSize = 5.0f;
constexpr int tickCount = 36;         // one every 10 degrees round the full circle

/** The point at `angle` (clockwise from 12 o'clock) and `distance` from `centre`. */
juce::Point<float> polar (juce::Point<float> centre, float distance, float angle)
{
    // Screen y grows downwards, hence the minus: angle 0 gives the point straight above the
    // centre, a quarter turn the point to its right.
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, juce::Colour colour)
{
    juce::Path arc;
    // The final true starts a new sub-path at the arc's first point, so no line is drawn to it
    // from the path's origin.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (2.5f));
}
} // namespace

AurLookAndFeel::AurLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, menuBack);
    setColour (juce::PopupMenu::textColourId, panelText);
    setColour (juce::PopupMenu::headerTextColourId, aurcol::lcd);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, aurcol::bodyBot);
    setColour (juce::TextButton::textColourOffId, panelText);
    // Dark text, because a button that is toggled on is filled with the bright LCD green.
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff10240a));
    setColour (juce::ComboBox::textColourId, aurcol::lcd);
    setColour (juce::ComboBox::arrowColourId, aurcol::lcd);
    setColour (juce::AlertWindow::backgroundColourId, menuBack);
    setColour (juce::AlertWindow::textColourId, panelText);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1d2a30));
    setColour (juce::TextEditor::textColourId, juce::Colours::white);
    setColour (juce::TooltipWindow::backgroundColourId, menuBack);
    setColour (juce::TooltipWindow::textColourId, juce::Colours::white);
}

void AurLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = button.getToggleState() ? aurcol::lcd : aurcol::btnOff;
    // Pressed is tested before hovered, since a button held down under the mouse is usually both.
    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.3f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.brighter (0.25f);

    // Half a pixel of inset keeps the one-pixel outline, which is centred on the edge, inside the
    // component instead of clipping its outer half.
    const auto area = button.getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (colour);
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (outline);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

juce::Font AurLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text grows with the button up to a cap: a height of 20 gives 9.6, and anything from
    // about 30 up gives 14.
    return aurFont (juce::jmin ((float) buttonHeight * 0.48f, 14.0f), true);
}

void AurLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    g.setColour (aurcol::lcdBg);
    g.fillRoundedRectangle (area, cornerSize);
    // Passing true counts child components too, so the outline also lights up while the mouse is
    // over the box's text label.
    g.setColour (box.isMouseOver (true) ? aurcol::lcd : outline);
    g.drawRoundedRectangle (area, cornerSize, 1.0f);

    // The arrow sits a fixed 18 pixels from the right edge, whatever the box's width; the button
    // rectangle passed in is ignored.
    const auto ax = (float) width - 18.0f;
    const auto my = (float) height * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (ax - 5.0f, my - 3.0f, ax + 5.0f, my - 3.0f, ax, my + 4.0f);
    g.setColour (aurcol::lcd);
    g.fillPath (arrow);
}

juce::Font AurLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return lcdFont (16.0f);
}

void AurLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                       float sliderPosProportional, float rotaryStartAngle,
                                       float rotaryEndAngle, juce::Slider&)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const auto centre = bounds.getCentre();
    // The arc runs just outside the inset bounds yet within the component: at 60 by 60 the bounds
    // are 52 wide, the radius is 28.5, and half the 2.5 stroke takes it to 29.75 of the 30
    // available.
    const auto arcRadius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f + 2.5f;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    strokeArc (g, centre, arcRadius, rotaryStartAngle, rotaryEndAngle, aurcol::ink.withAlpha (dimAlpha));
    // Goes over the dim full-range arc, covering it from the start angle up to the current value.
    strokeArc (g, centre, arcRadius, rotaryStartAngle, angle, aurcol::lcd);

    const auto disc = bounds.reduced (4.0f);
    const auto r = juce::jmin (disc.getWidth(), disc.getHeight()) / 2.0f;
    const auto c = disc.getCentre();

    g.setColour (juce::Colours::black.withAlpha (dimAlpha));
    // A shadow shifted right and down; it has to come before the body, which hides all but its
    // lower right edge.
    g.fillEllipse (c.x - r + 1.5f, c.y - r + 4.0f, 2.0f * r, 2.0f * r);

    g.setGradientFill (juce::ColourGradient (knobBodyTop, c.x, c.y - r, knobBodyBottom, c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);

    g.setColour (knobTick);
    for (int i = 0; i < tickCount; ++i)
    {
        const auto a = (float) i * juce::MathConstants<float>::twoPi / (float) tickCount;
        // The ticks lie between 0.8 and 0.99 of the radius, clear of the cap, which ends at 0.74.
        g.drawLine ({ polar (c, 0.8f * r, a), polar (c, 0.99f * r, a) }, 1.2f);
    }

    const auto r2 = 0.74f * r;
    const juce::Rectangle<float> cap (c.x - r2, c.y - r2, 2.0f * r2, 2.0f * r2);
    // Starting the gradient left of centre tilts it, so the cap looks lit from the upper left.
    g.setGradientFill (juce::ColourGradient (capTop, c.x - 0.4f * r2, c.y - r2, capBottom, c.x, c.y + r2, false));
    g.fillEllipse (cap);
    g.setColour (capRim);
    g.drawEllipse (cap, 0.8f);

    g.setColour (pointer);
    // Drawn last, to lie over both cap and ticks. With r at 22, r2 is 16.28 and the pointer runs
    // from about 5.7 to 20.9 from the centre.
    g.drawLine ({ polar (c, 0.35f * r2, angle), polar (c, 0.95f * r, angle) }, 2.6f);
}
