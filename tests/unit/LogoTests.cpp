#include "look/ZQStudioLogo.h"
#include "ZQLogoData.h"

#include "RenderHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct LookupCase
{
    const char* label;
    const char* name;
    bool found;
};

std::ostream& operator<< (std::ostream& os, const LookupCase& c) { return os << c.label; }

juce::uint32 bigEndian (const char* p)
{
    return ((juce::uint32) (juce::uint8) p[0] << 24) | ((juce::uint32) (juce::uint8) p[1] << 16)
           | ((juce::uint32) (juce::uint8) p[2] << 8) | (juce::uint32) (juce::uint8) p[3];
}

juce::Image render (ZQStudioLogo& logo, int w, int h)
{
    logo.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    logo.paintEntireComponent (g, false);
    return image;
}

/** Bounding box of the pixels whose alpha exceeds `alpha`. */
juce::Rectangle<int> opaqueBounds (const juce::Image& image, int alpha)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > alpha)
            {
                x0 = juce::jmin (x0, x);
                y0 = juce::jmin (y0, y);
                x1 = juce::jmax (x1, x);
                y1 = juce::jmax (y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (x0, y0, x1 + 1, y1 + 1);
}
} // namespace

class LogoLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P (LogoLookup, FindsOnlyTheLogoByItsName)
{
    const auto& c = GetParam();
    int size = -1;
    const auto* data = ZQLogoData::getNamedResource (c.name, size);
    if (c.found)
    {
        EXPECT_EQ (data, ZQLogoData::studio_logo_png);
        EXPECT_EQ (size, ZQLogoData::studio_logo_pngSize);
    }
    else
    {
        EXPECT_EQ (data, nullptr);
        EXPECT_EQ (size, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Logo, LogoLookup, ::testing::Values (
    LookupCase { "its_name", "studio_logo_png", true },
    LookupCase { "null", nullptr, false },
    LookupCase { "empty", "", false },
    LookupCase { "file_name", "studio_logo.png", false },
    LookupCase { "upper_case", "STUDIO_LOGO_PNG", false },
    LookupCase { "prefix", "studio_logo", false },
    LookupCase { "longer", "studio_logo_png2", false }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Logo, ResourceListsOneNamedFile)
{
    ASSERT_EQ (ZQLogoData::namedResourceListSize, 1);
    EXPECT_STREQ (ZQLogoData::namedResourceList[0], "studio_logo_png");
    EXPECT_STREQ (ZQLogoData::originalFilenames[0], "studio_logo.png");
    EXPECT_STREQ (ZQLogoData::getNamedResourceOriginalFilename ("studio_logo_png"), "studio_logo.png");
    EXPECT_EQ (ZQLogoData::getNamedResourceOriginalFilename ("studio_logo.png"), nullptr);
}

TEST (Logo, EmbeddedBytesAreA963By232RgbaPng)
{
    const char* png = ZQLogoData::studio_logo_png;
    ASSERT_GT (ZQLogoData::studio_logo_pngSize, 33);
    EXPECT_EQ (std::memcmp (png, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ (std::memcmp (png + 12, "IHDR", 4), 0);
    EXPECT_EQ (bigEndian (png + 16), 963u);
    EXPECT_EQ (bigEndian (png + 20), 232u);
    EXPECT_EQ (png[24], 8) << "bits per channel";
    EXPECT_EQ (png[25], 6) << "colour type RGBA";
    EXPECT_EQ (png[28], 0) << "not interlaced";

    const ZQStudioLogo logo ({ 0.835f, 0.912f }, 0.036f, true);
    ASSERT_TRUE (logo.image.isValid());
    EXPECT_EQ (logo.image.getBounds(), juce::Rectangle<int> (963, 232));
}

TEST (Logo, PlacedFromTheEditorSize)
{
    ZQStudioLogo logo ({ 0.835f, 0.912f }, 0.036f, true);
    EXPECT_EQ (logo.boundsIn (960, 640), juce::Rectangle<int> (797, 580, 152, 43));

    const ZQStudioLogo bare ({ 0.835f, 0.912f }, 0.036f, false);
    EXPECT_EQ (bare.boundsIn (960, 640), juce::Rectangle<int> (802, 584, 143, 35));

    logo.image = {};
    EXPECT_TRUE (logo.boundsIn (960, 640).isEmpty()) << "an undecodable image gets no bounds";
}

TEST (Logo, LetsClicksThrough)
{
    const ZQStudioLogo logo ({ 0.835f, 0.912f }, 0.036f, true);
    bool self = true, children = true;
    logo.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (Logo, PlateFramesTheImageAtItsOwnOpacity)
{
    ZQStudioLogo logo ({ 0.835f, 0.912f }, 0.036f, true);
    const auto image = render (logo, 152, 43);

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    // Between the plate's edge and the inset image: the plate colour 0xe0141110.
    const auto plate = image.getPixelAt (2, 21);
    EXPECT_EQ (plate.getAlpha(), 0xe0);
    EXPECT_NEAR (plate.getRed(), 0x14, 1);
    EXPECT_NEAR (plate.getGreen(), 0x11, 1);
    EXPECT_NEAR (plate.getBlue(), 0x10, 1);

    // The artwork is light: it shows inside the margin of 4.3 pixels, none of it outside.
    int lightInside = 0, lightOutside = 0;
    for (int y = 0; y < 43; ++y)
        for (int x = 0; x < 152; ++x)
        {
            const auto light = image.getPixelAt (x, y).getBrightness() > 0.5f;
            const auto inside = x >= 4 && x < 148 && y >= 4 && y < 39;
            (inside ? lightInside : lightOutside) += light ? 1 : 0;
        }
    EXPECT_GT (lightInside, 100);
    EXPECT_EQ (lightOutside, 0);
}

TEST (Logo, WithoutPlateTheImageFillsTheComponent)
{
    ZQStudioLogo logo ({ 0.835f, 0.912f }, 0.036f, false);
    // Taller than the image's proportions: scaled to the width (enlarged), centred vertically.
    const int w = 386, h = 200;
    const auto image = render (logo, w, h);

    const auto scale = juce::jmin ((double) w / 963.0, (double) h / 232.0);
    const auto offsetY = (h - 232.0 * scale) / 2.0;
    const auto artwork = opaqueBounds (logo.image, 0).toDouble();
    const auto drawn = opaqueBounds (image, 0).toDouble();
    ASSERT_FALSE (drawn.isEmpty());
    EXPECT_NEAR (drawn.getX(), artwork.getX() * scale, 2.0);
    EXPECT_NEAR (drawn.getRight(), artwork.getRight() * scale, 2.0);
    EXPECT_NEAR (drawn.getY(), offsetY + artwork.getY() * scale, 2.0);
    EXPECT_NEAR (drawn.getBottom(), offsetY + artwork.getBottom() * scale, 2.0);

    // No plate anywhere: the transparent parts of the artwork stay transparent.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (w / 2, 2).getAlpha(), 0);
    // Drawn at full opacity: the most opaque pixel is fully opaque, as in the artwork.
    int maxAlpha = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_EQ (maxAlpha, 255);
}

TEST (Logo, UndecodableImageLeavesOnlyThePlate)
{
    ZQStudioLogo logo ({ 0.835f, 0.912f }, 0.036f, true);
    logo.image = {};
    const auto image = render (logo, 152, 43);
    EXPECT_EQ (image.getPixelAt (76, 21).getARGB(), image.getPixelAt (2, 21).getARGB());
}
