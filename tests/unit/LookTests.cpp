#include "look/AurLookAndFeel.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

using testing_support::argbAt;
using testing_support::isLcdGreen;

namespace
{
constexpr float rotaryStart = 1.2f * juce::MathConstants<float>::pi;
constexpr float rotaryEnd = 2.8f * juce::MathConstants<float>::pi;

struct ColourCase
{
    const char* name;
    int colourId;
    juce::uint32 argb;
};

std::ostream& operator<< (std::ostream& os, const ColourCase& c) { return os << c.name; }

struct ButtonCase
{
    const char* name;
    bool toggledOn, highlighted, down;
    juce::uint32 argb;
};

std::ostream& operator<< (std::ostream& os, const ButtonCase& c) { return os << c.name; }

/** The knob as the look and feel draws it into a w x h image over a mid-grey ground. */
juce::Image renderKnob (AurLookAndFeel& laf, int w, int h, float proportion)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff808080));
    juce::Slider slider;
    laf.drawRotarySlider (g, 0, 0, w, h, proportion, rotaryStart, rotaryEnd, slider);
    return image;
}

int countGreen (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += isLcdGreen (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

/** Points on the arc's centre line, from its start to its end. */
std::vector<juce::Point<int>> arcSamples (int w, int h, int count)
{
    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (4.0f);
    const auto c = bounds.getCentre();
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f + 2.5f;
    std::vector<juce::Point<int>> points;
    for (int i = 0; i < count; ++i)
    {
        // Stay a little inside the ends: butt caps end exactly there.
        const auto a = rotaryStart + 0.02f + (rotaryEnd - rotaryStart - 0.04f) * (float) i / (float) (count - 1);
        points.push_back (juce::Point<float> (c.x + radius * std::sin (a), c.y - radius * std::cos (a)).toInt());
    }
    return points;
}
} // namespace

class LookColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P (LookColours, OverrideTheFrameworkDefault)
{
    AurLookAndFeel laf;
    EXPECT_EQ (laf.findColour (GetParam().colourId).getARGB(), GetParam().argb);
}

INSTANTIATE_TEST_SUITE_P (Look, LookColours, ::testing::Values (
    ColourCase { "menu background", juce::PopupMenu::backgroundColourId, 0xff10181c },
    ColourCase { "menu text", juce::PopupMenu::textColourId, 0xffe8f4f8 },
    ColourCase { "menu header", juce::PopupMenu::headerTextColourId, 0xffa6f23c },
    ColourCase { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, 0xff1893b9 },
    ColourCase { "button text off", juce::TextButton::textColourOffId, 0xffe8f4f8 },
    ColourCase { "button text on", juce::TextButton::textColourOnId, 0xff10240a },
    ColourCase { "combo text", juce::ComboBox::textColourId, 0xffa6f23c },
    ColourCase { "combo arrow", juce::ComboBox::arrowColourId, 0xffa6f23c },
    ColourCase { "alert background", juce::AlertWindow::backgroundColourId, 0xff10181c },
    ColourCase { "alert text", juce::AlertWindow::textColourId, 0xffe8f4f8 },
    ColourCase { "editor background", juce::TextEditor::backgroundColourId, 0xff1d2a30 },
    ColourCase { "editor text", juce::TextEditor::textColourId, 0xffffffff },
    ColourCase { "tooltip background", juce::TooltipWindow::backgroundColourId, 0xff10181c },
    ColourCase { "tooltip text", juce::TooltipWindow::textColourId, 0xffffffff }),
    [] (const auto& info) { return testing_support::testName (info.param.name); });

TEST (Look, PaletteHoldsTheNamedColours)
{
    EXPECT_EQ (aurcol::bodyTop.getARGB(), 0xff2db7dau);
    EXPECT_EQ (aurcol::bodyBot.getARGB(), 0xff1893b9u);
    EXPECT_EQ (aurcol::ink.getARGB(), 0xff0b2433u);
    EXPECT_EQ (aurcol::lcdBg.getARGB(), 0xff070b05u);
    EXPECT_EQ (aurcol::lcd.getARGB(), 0xffa6f23cu);
    EXPECT_EQ (aurcol::btnOff.getARGB(), 0xff0e2632u);
}

class ButtonBackground : public ::testing::TestWithParam<ButtonCase> {};

TEST_P (ButtonBackground, FillReadBackFromTheRenderedButton)
{
    const auto c = GetParam();
    AurLookAndFeel laf;
    juce::TextButton button; // no text: the middle shows the fill alone
    button.setSize (100, 30);
    button.setToggleState (c.toggledOn, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (image);
        laf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
    }
    EXPECT_EQ (argbAt (image, 50, 15), c.argb);
    EXPECT_EQ (argbAt (image, 50, 0), 0xff0a1a22u) << "outline";
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
}

INSTANTIATE_TEST_SUITE_P (Look, ButtonBackground, ::testing::Values (
    ButtonCase { "on", true, false, false, 0xffa6f23c },
    ButtonCase { "off", false, false, false, 0xff0e2632 },
    ButtonCase { "on_pressed", true, false, true, 0xff7fba2e },
    ButtonCase { "off_pressed", false, false, true, 0xff0a1d26 },
    ButtonCase { "on_hovered", true, true, false, 0xffb7f463 },
    ButtonCase { "off_hovered", false, true, false, 0xff3e515b },
    ButtonCase { "on_pressed_while_hovered", true, true, true, 0xff7fba2e }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Look, ButtonFontIsBoldAndCappedAt14)
{
    AurLookAndFeel laf;
    juce::TextButton button;
    const struct { int height; float font; } rows[] { { 40, 14.0f }, { 30, 14.0f }, { 20, 9.6f }, { 10, 4.8f } };
    for (const auto& row : rows)
    {
        const auto font = laf.getTextButtonFont (button, row.height);
        EXPECT_NEAR (font.getHeight(), row.font, 1.0e-4f) << row.height;
        EXPECT_TRUE (font.isBold());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}

TEST (Look, ComboBoxIsAnLcdBoxWithAGreenArrow)
{
    AurLookAndFeel laf;
    juce::ComboBox box;
    box.setSize (216, 32);
    const auto font = laf.getComboBoxFont (box);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_EQ (font.getTypefaceName(), aur::lcdTypefaceName());

    juce::Image image (juce::Image::ARGB, 216, 32, true);
    {
        juce::Graphics g (image);
        laf.drawComboBox (g, 216, 32, false, 0, 0, 216, 32, box);
    }
    EXPECT_EQ (argbAt (image, 20, 16), 0xff070b05u) << "glass";
    EXPECT_EQ (argbAt (image, 100, 0), 0xff0a1a22u) << "outline without the mouse";
    EXPECT_TRUE (isLcdGreen (image.getPixelAt (216 - 18, 15))) << "arrow";
    EXPECT_FALSE (isLcdGreen (image.getPixelAt (216 - 18, 22))) << "below the arrow's tip";
}

TEST (Look, KnobAtMinimumShowsNoGreen)
{
    AurLookAndFeel laf;
    const auto image = renderKnob (laf, 72, 72, 0.0f);
    EXPECT_EQ (countGreen (image), 0);
    for (auto p : arcSamples (72, 72, 24))
        EXPECT_FALSE (isLcdGreen (image.getPixelAt (p.x, p.y))) << "track at " << p.x << "," << p.y;
}

TEST (Look, KnobAtMaximumShowsTheWholeArc)
{
    AurLookAndFeel laf;
    const auto image = renderKnob (laf, 72, 72, 1.0f);
    for (auto p : arcSamples (72, 72, 48))
        EXPECT_TRUE (isLcdGreen (image.getPixelAt (p.x, p.y))) << "arc at " << p.x << "," << p.y;
    // The 0.4 pi gap at the bottom stays unlit.
    EXPECT_FALSE (isLcdGreen (image.getPixelAt (36, 72 - 4 + 2)));
}

TEST (Look, KnobAtHalfLightsTheLeftHalfOfTheArc)
{
    AurLookAndFeel laf;
    const auto image = renderKnob (laf, 72, 72, 0.5f);
    const auto samples = arcSamples (72, 72, 48);
    EXPECT_TRUE (isLcdGreen (image.getPixelAt (samples[4].x, samples[4].y)));
    EXPECT_FALSE (isLcdGreen (image.getPixelAt (samples[43].x, samples[43].y)));
}

TEST (Look, KnobInANarrowAreaIsCircularAndCentred)
{
    AurLookAndFeel laf;
    const auto image = renderKnob (laf, 140, 72, 1.0f);
    // The smaller side sets the radius: arc radius 32 + 2.5 round the centre (70, 36).
    int minX = 140, maxX = -1;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 140; ++x)
            if (isLcdGreen (image.getPixelAt (x, y)))
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
            }
    EXPECT_NEAR ((minX + maxX) / 2.0, 70.0, 1.0);
    EXPECT_NEAR (maxX - minX, 2 * 34.5 + 2.5, 3.0);
}

TEST (Look, KnobSmallerThan16PixelsStillStrokesItsArcs)
{
    AurLookAndFeel laf;
    const auto image = renderKnob (laf, 14, 14, 1.0f);
    EXPECT_GT (countGreen (image), 0);
    // The disc has radius 0: nothing as dark as its body inside the arcs.
    for (int y = 5; y < 10; ++y)
        for (int x = 5; x < 10; ++x)
            EXPECT_GT (image.getPixelAt (x, y).getBrightness(), 0.4f) << x << "," << y;
}

TEST (Look, FontsUseInstalledFaces)
{
    const auto installed = juce::Font::findAllTypefaceNames();
   #if ! JUCE_MAC
    EXPECT_TRUE (installed.contains (aur::lcdTypefaceName())) << aur::lcdTypefaceName();
    EXPECT_TRUE (installed.contains (aur::titleTypefaceName())) << aur::titleTypefaceName();
   #endif

    const auto lcd = lcdFont (11.5f);
    EXPECT_EQ (lcd.getTypefaceName(), aur::lcdTypefaceName());
    EXPECT_TRUE (lcd.isBold());
    EXPECT_FLOAT_EQ (lcd.getHeight(), 11.5f);
    // An LCD face keeps its columns: digits and letters are equally wide.
    EXPECT_NEAR (lcd.getStringWidthFloat ("iiii"), lcd.getStringWidthFloat ("MMMM"), 0.01f);

    const auto title = aur::titleFont (30.0f);
    EXPECT_TRUE (title.isBold());
    EXPECT_TRUE (title.isItalic());
    EXPECT_EQ (title.getTypefaceName(), aur::titleTypefaceName());

    const auto plain = aurFont (11.0f, false);
    EXPECT_FALSE (plain.isBold());
    EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_TRUE (aurFont (12.0f, true).isBold());
}
