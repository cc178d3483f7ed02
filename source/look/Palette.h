#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's named colours: dark blue-green panels with a lit green LCD accent. */
namespace aurcol
{
inline const juce::Colour bodyTop { 0xff2db7da };
inline const juce::Colour bodyBot { 0xff1893b9 };
inline const juce::Colour ink { 0xff0b2433 };
inline const juce::Colour lcdBg { 0xff070b05 };
inline const juce::Colour lcd { 0xffa6f23c };
inline const juce::Colour btnOff { 0xff0e2632 };
} // namespace aurcol
