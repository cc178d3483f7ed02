// Draws the studio logo: a ring with a Z inside whose tail crosses the ring (the
// "ZQ" monogram), then the word mark. Transparent background, 963 x 232 RGBA,
// light artwork meant for the dark plate the editor puts behind it.
// With --icon SIZE it draws the application icon instead: the monogram alone on
// that plate, square, so it reads on light and dark desktop menus alike.
#include <juce_graphics/juce_graphics.h>

namespace
{
constexpr int width = 963;
constexpr int height = 232;

const juce::Colour gold { 0xffd8ab52 };
const juce::Colour paper { 0xfff1ece2 };

void drawMonogram (juce::Graphics& g, juce::Rectangle<float> box)
{
    const auto c = box.getCentre();
    const auto r = box.getWidth() * 0.5f - 20.0f;

    g.setColour (gold);
    g.drawEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c), 14.0f);

    // The Q's tail: a bar at 45 degrees from inside the ring out past its rim.
    const auto diagonal = [c, r] (float distance)
    {
        return c + juce::Point<float> (1.0f, 1.0f) * (distance * r * juce::MathConstants<float>::sqrt2 * 0.5f);
    };
    juce::Path tail;
    tail.startNewSubPath (diagonal (0.72f));
    tail.lineTo (diagonal (1.22f));
    g.strokePath (tail, juce::PathStrokeType (16.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

    // The Z, square-cut, well inside the ring.
    const auto s = 0.40f * r;
    juce::Path z;
    z.startNewSubPath (c.x - s, c.y - s);
    z.lineTo (c.x + s, c.y - s);
    z.lineTo (c.x - s, c.y + s);
    z.lineTo (c.x + s, c.y + s);
    g.setColour (paper);
    g.strokePath (z, juce::PathStrokeType (15.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

/** Text laid out as outlines and scaled to fill `box` (keeping its proportions). */
void drawWord (juce::Graphics& g, const juce::String& text, const juce::Font& font, float tracking,
               juce::Rectangle<float> box, juce::Colour colour, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font.withExtraKerningFactor (tracking), text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    g.setColour (colour);
    g.fillPath (outline, juce::RectanglePlacement (justification.getFlags())
                             .getTransformToFit (outline.getBounds(), box));
}
/** The monogram on the logo plate's colour (nearly opaque: a desktop menu may be light),
    drawn at 256 units and scaled to `size`. */
juce::Image drawIcon (int size)
{
    constexpr float units = 256.0f;
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) size / units));
    g.setColour (juce::Colour (0xf0141110));
    g.fillRoundedRectangle (4.0f, 4.0f, units - 8.0f, units - 8.0f, 0.18f * units);
    drawMonogram (g, { 20.0f, 20.0f, units - 40.0f, units - 40.0f });
    return image;
}

juce::Image drawLogo()
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawMonogram (g, { 0.0f, 0.0f, (float) height, (float) height });

    const juce::Font bold (juce::Font::getDefaultSansSerifFontName(), 200.0f, juce::Font::bold);
    const juce::Font plain (juce::Font::getDefaultSansSerifFontName(), 200.0f, juce::Font::plain);
    drawWord (g, "ZQ", bold, 0.04f, { 250.0f, 30.0f, 250.0f, 172.0f }, paper,
              juce::Justification::centredLeft);
    drawWord (g, "AUDIO", plain, 0.12f, { 528.0f, 66.0f, 420.0f, 100.0f }, gold,
              juce::Justification::centredLeft);
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    const bool icon = argc == 4 && juce::String (argv[1]) == "--icon";
    const int iconSize = icon ? juce::String (argv[2]).getIntValue() : 0;
    if ((argc != 2 && ! icon) || (icon && (iconSize < 16 || iconSize > 1024)))
    {
        std::cerr << "usage: aurevo_draw_logo OUTPUT.png\n"
                     "       aurevo_draw_logo --icon SIZE OUTPUT.png   (SIZE 16..1024)\n";
        return 2;
    }

    const auto image = icon ? drawIcon (iconSize) : drawLogo();
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]);
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << out.getFullPathName() << "\n";
    return 0;
}
