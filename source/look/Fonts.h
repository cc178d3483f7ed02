#pragma once

#include <juce_graphics/juce_graphics.h>

/** Panel text: the framework's default sans-serif. */
juce::Font aurFont (float height, bool bold);

/** LCD text: the monospaced face, always bold. */
juce::Font lcdFont (float height);

namespace aur
{
/** The serif face of the window title and the monospaced face of the LCD.
    macOS has the faces the design was drawn with; elsewhere the nearest
    installed ones are picked the first time they are asked for. Message thread. */
const juce::String& titleTypefaceName();
const juce::String& lcdTypefaceName();

/** The window title's font: the serif face in bold italic. */
juce::Font titleFont (float height);
} // namespace aur
