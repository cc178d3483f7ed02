#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The one way into the framework's XML parser for text from outside: session
    states and sound files. Such text can come from anyone, and the framework's
    parser hangs on some constructs, reads past the end of a truncated UTF-8
    sequence and converts numbers without range checks. So the text is first
    held to what our own writer produces (the framework's XML writer, with or
    without its declaration and line breaks); anything else is refused whole.
    Message-thread or host-thread code only: this allocates. */
namespace statetext
{
/** What the document element may hold, as our writer lays it out. */
enum class Layout
{
    parameterTree, ///< a root with empty child elements (the session state)
    soundFile      ///< a root holding text only (the encoded state of a sound)
};

/** Parses exactly numBytes bytes of XML text; nullptr when the text is not
    strict UTF-8 or holds anything our writer never writes: processing
    instructions other than the leading declaration, comments, DOCTYPE and
    entity declarations, CDATA, references other than the five named ones and
    numeric ones to characters, binary ("base64:") attributes, nesting deeper
    than the layout, text where the layout has none, or anything after the
    document element. Never reads outside the bytes given. */
std::unique_ptr<juce::XmlElement> parse (const void* bytes, size_t numBytes, Layout layout);

/** The XML of a state block (the framework's binary container: magic number,
    length, that many bytes of text), parsed as above with its numbers made safe
    for the framework's conversions: every "value" of a child element reads as
    a decimal number (one of 1e38 or more becomes 1e38 of its sign, which the
    parameter's own range then clamps; one too small for a float becomes 0; a
    non-finite one, "nan" from older saves, is removed, so the parameter takes
    its default) and the root's "edit" as an integer (see readInteger). nullptr
    for a damaged block, including any number that does not parse. */
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes);

/** The integer in text of the form readStateBlock accepts for "edit" (an
    optional minus and decimal digits), clamped into the int range; nullopt for
    any other text. */
std::optional<int> readInteger (const juce::String& text);
} // namespace statetext
