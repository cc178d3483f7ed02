#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The maker's logo on a small dark plate. Paints only: clicks fall through to
    the editor beneath. */
class ZQStudioLogo : public juce::Component
{
public:
    /** relPos: top-left corner as fractions of the editor's width and height;
        relHeight: image height as a fraction of the editor's width. */
    ZQStudioLogo (juce::Point<float> relPos, float relHeight, bool plate);
    ~ZQStudioLogo() override;

    void paint (juce::Graphics&) override;

    /** The bounds that place the logo in an editor of the given size: the image
        scaled to relHeight of the width, padded by the plate's margin. */
    juce::Rectangle<int> boundsIn (int editorWidth, int editorHeight) const;

    const juce::Point<float> relPos;
    const float relHeight;
    const bool plate;
    /** The decoded logo; invalid when the embedded bytes do not decode. */
    juce::Image image;
};
