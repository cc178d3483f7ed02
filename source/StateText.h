#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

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

/** How much a state's text may hold. Our save writes a root with three
    attributes ("ir1", "ir2", "edit") and 24 children of two attributes each:
    about 1.3 kB of text plus the two paths, each at most PATH_MAX (4096 bytes)
    and at most six bytes of text per byte once escaped ("&quot;"), so some
    51 kB at the very most. The bounds lie ten times and more beyond that, so
    no session of ours comes near them, and they keep a hostile text's cost
    small: every step of a restore is linear in the text, and the framework
    keeps each distinct attribute name in a global pool whose insertion is
    linear in its size. A block at the text bound still fits a sound file
    (its Base64 form is about 700 kB of the 1 MiB a sound may take). */
namespace limits
{
constexpr size_t maxTextBytes = 512 * 1024;
constexpr int maxChildElements = 256;   ///< of the root (24 in our save)
constexpr int maxAttributes = 1024;     ///< on all elements together (51 in our save)
constexpr size_t maxPathBytes = 4096;   ///< of "ir1" or "ir2", as UTF-8: PATH_MAX, no longer path opens
} // namespace limits

/** Parses exactly numBytes bytes of XML text; nullptr when the text is not
    strict UTF-8 or holds anything our writer never writes: processing
    instructions other than the leading declaration, comments, DOCTYPE and
    entity declarations, CDATA, references other than the five named ones and
    numeric ones to characters, binary ("base64:") attributes, nesting deeper
    than the layout, text where the layout has none, or anything after the
    document element, or more elements or attributes than the limits above.
    Never reads outside the bytes given; the work grows with numBytes, never
    with its square. */
std::unique_ptr<juce::XmlElement> parse (const void* bytes, size_t numBytes, Layout layout);

/** The XML of a state block (the framework's binary container: magic number,
    length, text, closing zero). The length is read as the framework reads it,
    as a signed number that must be positive. The text taken is that many
    bytes, or all the block holds after its 8-byte header when the length
    claims more; zero bytes at its end are the container's closing zero, not
    text. A text longer than limits::maxTextBytes is refused unread, and an
    "ir1" or "ir2" longer than limits::maxPathBytes refuses the block too. The
    text is parsed as above with its numbers made safe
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

/** Replaces destData with the state block of this tree, byte for byte what
    the framework's copyXmlToBinary (*tree.createXml()) writes, in one pass:
    the framework's conversion adds each attribute after a search of those
    already added, which is quadratic in a root that holds many. Returns false
    when the block exceeds the limits readStateBlock holds a text to (size,
    child elements, attributes, depth). */
bool writeStateBlock (const juce::ValueTree& tree, juce::MemoryBlock& destData);
} // namespace statetext
