#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace testing_support
{
inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** Close to the LCD green 0xffa6f23c, allowing for edge smoothing over a ground. */
inline bool isLcdGreen (juce::Colour c)
{
    return c.getAlpha() > 200 && std::abs (c.getRed() - 0xa6) <= 40 && std::abs (c.getGreen() - 0xf2) <= 50
           && std::abs (c.getBlue() - 0x3c) <= 40;
}

/** A readable GoogleTest case name: letters and digits, everything else an underscore. */
inline std::string testName (const std::string& text)
{
    std::string name;
    for (auto ch : text)
        name += std::isalnum ((unsigned char) ch) ? ch : '_';
    return name;
}

/** The main mouse source's event at `pos` on `component`, stamped with `timeMs`. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> pos, juce::int64 timeMs,
                                      juce::ModifierKeys mods = {})
{
    const juce::Time time (timeMs);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, time, pos, time, 1, false);
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace testing_support
