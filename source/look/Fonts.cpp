/*
 * Supplies the editor's fonts: the default sans-serif for panel text, a monospaced face for the
 * LCD and a serif for the title. On macOS the two named faces are fixed; elsewhere each is chosen
 * from a list of preferences by what the system has installed, and then kept.
 */
#include "Fonts.h"

namespace
{
#if ! JUCE_MAC
/** First of the wanted faces that is installed, else the framework's generic one. */
juce::String firstInstalled (std::initializer_list<const char*> wanted, const juce::String& fallback)
{
    // Listing every typeface can be slow, so callers store the result in a static. The order of
    // the wanted names decides, and the match is case-sensitive.
    const auto installed = juce::Font::findAllTypefaceNames();
    for (auto* name : wanted)
        if (installed.contains (name))
            return name;
    return fallback;
}
#endif
} // namespace

juce::Font aurFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font lcdFont (float height)
{
    return juce::Font (aur::lcdTypefaceName(), height, juce::Font::bold);
}

namespace aur
{
// The static is set on the first call and lives until the program ends, so the returned reference
// stays valid; a face installed later is not noticed.
const juce::String& titleTypefaceName()
{
   #if JUCE_MAC
    static const juce::String name ("Georgia");
   #elif JUCE_WINDOWS
    static const juce::String name = firstInstalled ({ "Georgia", "Cambria", "Times New Roman" },
                                                     juce::Font::getDefaultSerifFontName());
   #else
    // DejaVu comes with the setup script; the others are what desktops commonly carry.
    static const juce::String name = firstInstalled ({ "DejaVu Serif", "Liberation Serif", "Noto Serif", "FreeSerif" },
                                                     juce::Font::getDefaultSerifFontName());
   #endif
    return name;
}

const juce::String& lcdTypefaceName()
{
   #if JUCE_MAC
    static const juce::String name ("Menlo");
   #elif JUCE_WINDOWS
    static const juce::String name = firstInstalled ({ "Consolas", "Lucida Console", "Courier New" },
                                                     juce::Font::getDefaultMonospacedFontName());
   #else
    static const juce::String name = firstInstalled ({ "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono" },
                                                     juce::Font::getDefaultMonospacedFontName());
   #endif
    return name;
}

juce::Font titleFont (float height)
{
    return juce::Font (titleTypefaceName(), height, juce::Font::bold | juce::Font::italic);
}
} // namespace aur
