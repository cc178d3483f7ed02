#include "ZQStudioLogo.h"

#include "ZQLogoData.h"

namespace
{
const juce::Colour plateColour { 0xe0141110 }; // near-black brown at 224/255
constexpr float plateCorner = 0.18f;           // of the plate's height
constexpr float imageInset = 0.1f;             // of the plate's height, inside the plate
constexpr float placementMargin = 0.12f;       // of the image's height, round the plate
} // namespace

ZQStudioLogo::ZQStudioLogo (juce::Point<float> pos, float height, bool withPlate)
    : relPos (pos), relHeight (height), plate (withPlate)
{
    setInterceptsMouseClicks (false, false);
    // The image cache decodes the bytes once and shares them, keyed by their address.
    image = juce::ImageCache::getFromMemory (ZQLogoData::studio_logo_png, ZQLogoData::studio_logo_pngSize);
}

ZQStudioLogo::~ZQStudioLogo() = default;

juce::Rectangle<int> ZQStudioLogo::boundsIn (int editorWidth, int editorHeight) const
{
    if (! image.isValid())
        return {};

    const auto w = (float) editorWidth;
    const auto h = (float) editorHeight;
    const auto logoHeight = relHeight * w;
    const auto logoWidth = (float) image.getWidth() * logoHeight / (float) image.getHeight();
    const auto margin = plate ? placementMargin * logoHeight : 0.0f;

    return { juce::roundToInt (relPos.x * w - margin), juce::roundToInt (relPos.y * h - margin),
             juce::roundToInt (logoWidth + 2.0f * margin), juce::roundToInt (logoHeight + 2.0f * margin) };
}

void ZQStudioLogo::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    auto area = juce::Rectangle<float> (0.0f, 0.0f, w, h);

    if (plate)
    {
        g.setColour (plateColour);
        g.fillRoundedRectangle (area, plateCorner * h);
        const auto p = imageInset * h;
        area = { p, p, juce::jmax (0.0f, w - 2.0f * p), juce::jmax (0.0f, h - 2.0f * p) };
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (! image.isValid())
        return;

    // Drawn in the current colour's opacity: over the plate the logo takes on its 224/255.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::centred);
    g.drawImageTransformed (image, placement.getTransformToFit (image.getBounds().toFloat(), area));
}
