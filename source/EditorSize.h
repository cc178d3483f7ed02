#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace aur
{
/** The editor's layout is drawn for one size and scaled as a whole. */
constexpr int editorDesignWidth = 960;
constexpr int editorDesignHeight = 640;
/** Smallest and largest size the user may give the window, as a share of the design size. */
constexpr float minEditorScale = 0.75f;
constexpr float maxEditorScale = 2.0f;

/** Any request (a stored value, a host's or the corner's size) as a scale the window takes. */
float clampEditorScale (float scale);

/** The scale a screen of `dpi` calls for when the framework applies none itself
    (`frameworkScale` 1, as it reports in every plug-in and where the desktop
    leaves its scaling on automatic): dpi / 96 in quarter steps from 1 to 2,
    stepped down until the design fits the screen's free area. 1 where the
    framework already scales, or the screen is unknown. */
float desktopScaleFor (double dpi, double frameworkScale, int areaWidth, int areaHeight);

/** The window size the user chose last, kept per user in a small settings file
    (~/.config/ZQ/ZQ-Aurevo.settings on Linux), so the next editor opens at it.
    It is a property of the user's screen, not of a session: it is not in the
    plug-in's state.

    Message thread only. A changed size is written shortly after the last change
    (a corner drag changes it many times) and when the object goes; an absent or
    unreadable file reads as 100 %. */
class EditorSizeSetting
{
public:
    EditorSizeSetting();
    ~EditorSizeSetting();

    /** The stored scale, clamped; 1 without one. */
    float load() const;
    void store (float scale);

    static juce::File file();

private:
    std::unique_ptr<juce::PropertiesFile> properties;
};
} // namespace aur
