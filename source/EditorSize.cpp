#include "EditorSize.h"
#include "ZqUserFolder.h"

#include <cmath>

namespace aur
{
namespace
{
const char* const scaleKey = "editorScale";
// Long enough that a corner drag writes once after the user lets go.
constexpr int saveDelayMs = 500;
} // namespace

float clampEditorScale (float scale)
{
    return std::isfinite (scale) ? juce::jlimit (minEditorScale, maxEditorScale, scale) : 1.0f;
}

float desktopScaleFor (double dpi, double frameworkScale, int areaWidth, int areaHeight)
{
    // 96 dpi is the desktop's 100 %.
    constexpr double referenceDpi = 96.0;
    if (! std::isfinite (dpi) || dpi <= 0.0 || ! std::isfinite (frameworkScale)
        || std::abs (frameworkScale - 1.0) > 0.01)
        return 1.0f;

    auto scale = juce::jlimit (1.0, 2.0, std::round (dpi / referenceDpi * 4.0) / 4.0);
    while (scale > 1.0 && (editorDesignWidth * scale > areaWidth || editorDesignHeight * scale > areaHeight))
        scale -= 0.25;
    return (float) scale;
}

juce::File EditorSizeSetting::file()
{
    // Beside the user's sounds.
    return zqUserFolder().getChildFile ("ZQ-Aurevo.settings");
}

EditorSizeSetting::EditorSizeSetting()
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    properties = std::make_unique<juce::PropertiesFile> (file(), options);
}

EditorSizeSetting::~EditorSizeSetting() = default;

float EditorSizeSetting::load() const
{
    // Text that is no positive number (the parser reads it as 0) is no size at all.
    const auto stored = properties->getValue (scaleKey).getFloatValue();
    return stored > 0.0f ? clampEditorScale (stored) : 1.0f;
}

void EditorSizeSetting::store (float scale)
{
    // Three decimals: the same window size always writes the same text, so an
    // unchanged size leaves the file alone.
    properties->setValue (scaleKey, juce::String (clampEditorScale (scale), 3));
}
} // namespace aur
