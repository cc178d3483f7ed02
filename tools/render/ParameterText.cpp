#include "ParameterText.h"

#include <cmath>
#include <cstdlib>

namespace parameter_text
{
namespace
{
/** How a continuous parameter shows its value, learned from the texts its own
    value-to-text function gives at the two ends of its range: a number in
    display units (the real value times `scale`: 100 for percentages), either
    followed by a unit ("%", "ms", "dB") or led by a side letter ("L25", "R100",
    with a word of its own, "C", at zero). */
struct Display
{
    double scale = 1.0;
    juce::String unit, gap;            // "dB" and " " for "6.0 dB"
    juce::String lowSide, highSide;    // "L" and "R" for a pan
    juce::String centre;               // what zero shows as, for a sided display
    bool silentAtBottom = false;       // "-inf dB": the bottom of the range reads "-inf"
};

/** The whole of `text` as a decimal number (an optional sign, digits, one
    point); nothing else, so "50%" or "1e3" or "0x10" is not taken for one. */
std::optional<double> strictNumber (const juce::String& text)
{
    const auto t = text.trim();
    const auto body = t.startsWithChar ('-') || t.startsWithChar ('+') ? t.substring (1) : t;
    if (body.isEmpty() || ! body.containsOnly ("0123456789.") || body.indexOfChar ('.') != body.lastIndexOfChar ('.')
        || ! body.containsAnyOf ("0123456789"))
        return std::nullopt;
    return std::strtod (t.toRawUTF8(), nullptr);
}

/** Splits a displayed text into its leading number and the rest: "6.0 dB" into 6 and " dB". */
std::optional<double> leadingNumber (const juce::String& text, juce::String& rest)
{
    int end = 0;
    while (end < text.length() && juce::String ("+-0123456789.").containsChar (text[end]))
        ++end;
    rest = text.substring (end);
    return strictNumber (text.substring (0, end));
}

bool isChoice (const juce::RangedAudioParameter& p)
{
    return p.isDiscrete() || p.isBoolean();
}

juce::StringArray choices (const juce::RangedAudioParameter& p)
{
    juce::StringArray names;
    const int steps = juce::jmax (2, p.getNumSteps());
    for (int i = 0; i < steps; ++i)
        names.add (p.getText ((float) i / (float) (steps - 1), 64));
    return names;
}

Display displayOf (const juce::RangedAudioParameter& p)
{
    Display d;
    const auto& range = p.getNormalisableRange();
    const auto top = p.getText (1.0f, 64), bottom = p.getText (0.0f, 64);
    juce::String rest;

    if (juce::CharacterFunctions::isLetter (top[0]) && juce::CharacterFunctions::isLetter (bottom[0]) && top[0] != bottom[0])
    {
        d.highSide = top.substring (0, 1);
        d.lowSide = bottom.substring (0, 1);
        d.centre = p.getText (range.convertTo0to1 (0.0f), 64);
        if (const auto n = strictNumber (top.substring (1)); n && range.end != 0.0f)
            d.scale = std::abs (*n / range.end);
        return d;
    }

    if (const auto n = leadingNumber (top, rest); n && range.end != 0.0f)
        d.scale = std::abs (*n / range.end);
    else if (const auto n0 = leadingNumber (bottom, rest); n0 && range.start != 0.0f)
        d.scale = std::abs (*n0 / range.start);
    d.unit = rest.trim();
    d.gap = rest.startsWithChar (' ') ? " " : "";
    d.silentAtBottom = bottom.startsWithIgnoreCase ("-inf");
    return d;
}

juce::String number (double x)
{
    if (std::abs (x - std::round (x)) < 1.0e-9)
        return juce::String ((juce::int64) std::llround (x));
    auto text = juce::String (x, 4);
    return text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::String shown (const Display& d, double real)
{
    const auto value = real * d.scale;
    if (d.highSide.isNotEmpty())
        return value == 0.0 ? d.centre : (value < 0.0 ? d.lowSide : d.highSide) + number (std::abs (value));
    return number (value) + (d.unit.isEmpty() ? "" : d.gap + d.unit);
}

/** The real value `text` stands for in the parameter's display units, range not yet checked. */
std::optional<double> displayedValue (const juce::RangedAudioParameter& p, const Display& d, juce::String text)
{
    text = text.trim();
    if (d.highSide.isNotEmpty())
    {
        if (text.equalsIgnoreCase (d.centre))
            return 0.0;
        double sign = 1.0;
        if (text.startsWithIgnoreCase (d.lowSide) || text.startsWithIgnoreCase (d.highSide))
        {
            sign = text.startsWithIgnoreCase (d.lowSide) ? -1.0 : 1.0;
            text = text.substring (1);
            if (text.startsWithChar ('-') || text.startsWithChar ('+'))
                return std::nullopt;
        }
        const auto n = strictNumber (text);
        return n ? std::optional<double> (sign * *n / d.scale) : std::nullopt;
    }

    if (d.unit.isNotEmpty() && text.endsWithIgnoreCase (d.unit))
        text = text.dropLastCharacters (d.unit.length()).trimEnd();
    if (d.silentAtBottom && text.equalsIgnoreCase ("-inf"))
        return (double) p.getNormalisableRange().start;
    const auto n = strictNumber (text);
    return n ? std::optional<double> (*n / d.scale) : std::nullopt;
}

const juce::String normalisedForm ("0n to 1n normalised");
} // namespace

juce::String allowed (const juce::RangedAudioParameter& p)
{
    if (isChoice (p))
        return choices (p).joinIntoString (", ");
    const auto d = displayOf (p);
    const auto& range = p.getNormalisableRange();
    return shown (d, range.start) + " to " + shown (d, range.end);
}

std::optional<float> read (const juce::RangedAudioParameter& p, const juce::String& text, juce::String& error)
{
    const auto setting = p.paramID + "=" + text;
    const auto typed = text.trim();

    if (typed.endsWithChar ('n') && strictNumber (typed.dropLastCharacters (1)))
    {
        const auto n = *strictNumber (typed.dropLastCharacters (1));
        if (n >= 0.0 && n <= 1.0)
            return (float) n;
        error = setting + ": out of range; a normalised value is 0n to 1n";
        return std::nullopt;
    }

    if (isChoice (p))
    {
        for (const auto& name : choices (p))
            if (name.equalsIgnoreCase (typed))
                return p.getValueForText (name);
        error = setting + ": no such choice; " + p.paramID + " is one of " + allowed (p)
              + " (in any case), or " + normalisedForm;
        return std::nullopt;
    }

    const auto d = displayOf (p);
    const auto& range = p.getNormalisableRange();
    const auto real = displayedValue (p, d, typed);
    const auto takes = p.paramID + " takes " + allowed (p) + ", or " + normalisedForm;
    if (! real)
    {
        error = setting + ": not a value; " + takes;
        return std::nullopt;
    }
    // Display units make fractions of the range's ends inexact (a percent is a hundredth).
    const double slack = 1.0e-9 * (range.end - range.start);
    if (*real < range.start - slack || *real > range.end + slack)
    {
        error = setting + ": out of range; " + takes;
        return std::nullopt;
    }
    // Through the parameter's own range (skew and steps), not its text-to-value
    // function: that one reads the framework's default, the real value as a
    // plain number, and would read "50" for mix as 50 (clamped to 100 %).
    return p.convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, *real));
}
} // namespace parameter_text
