#include "StateText.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace statetext
{
namespace
{
/** Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF, no
    sequence cut short by the end, and no zero byte (the framework's strings end
    at one, so it would silently cut the text). */
bool isStrictUtf8 (const unsigned char* s, size_t n)
{
    for (size_t i = 0; i < n;)
    {
        const auto lead = s[i];
        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra;
        juce::uint32 codePoint, smallest;
        if (lead >= 0xc2 && lead <= 0xdf)       { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef)  { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                                    return false;

        if (n - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }
    return true;
}

bool isSpace (char c)       { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit (char c)       { return c >= '0' && c <= '9'; }
bool isNameStart (char c)   { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isNameChar (char c)    { return isNameStart (c) || isDigit (c) || c == '-' || c == '.'; }

int hexValue (char c)
{
    if (isDigit (c))             return c - '0';
    if (c >= 'a' && c <= 'f')    return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')    return c - 'A' + 10;
    return -1;
}

/** Walks the text as our writer lays it out and says whether it holds nothing
    else. Names are plain ASCII (ours all are; a ':' would also let the framework
    read an attribute as binary data of any claimed size). */
class Scanner
{
public:
    Scanner (const char* text, size_t size, Layout l) : p (text), end (text + size), layout (l) {}

    bool isDocument()
    {
        skipSpace();
        if (startsWith ("<?xml") && ! declaration())
            return false;

        skipSpace();
        if (! element (1))
            return false;

        skipSpace();
        return p == end;
    }

private:
    const char* p;
    const char* const end;
    const Layout layout;
    int attributeCount = 0, childCount = 0;

    int maxDepth() const { return layout == Layout::parameterTree ? 2 : 1; }
    bool mayHoldText (int depth) const { return layout == Layout::soundFile && depth == 1; }

    bool startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    bool skip (char c)
    {
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    bool skipSpace()
    {
        const auto start = p;
        while (p != end && isSpace (*p))
            ++p;
        return p != start;
    }

    /** "<?xml", a blank, then anything but markup up to "?>". */
    bool declaration()
    {
        p += 5;
        if (p == end || ! isSpace (*p))
            return false;

        for (; p != end; ++p)
        {
            if (*p == '?')
                return end - p >= 2 && p[1] == '>' && (p += 2, true);
            if (*p == '<' || *p == '>')
                return false;
        }
        return false;
    }

    bool name (std::string_view& result)
    {
        const auto start = p;
        if (p == end || ! isNameStart (*p))
            return false;
        while (p != end && isNameChar (*p))
            ++p;
        result = std::string_view (start, (size_t) (p - start));
        return true;
    }

    /** After the '&': one of the five named references, or a numeric one to a
        character other than zero. */
    bool reference()
    {
        for (auto named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (named))
                return (p += std::strlen (named), true);

        if (! skip ('#'))
            return false;

        const bool hex = skip ('x');
        juce::uint32 codePoint = 0;
        int digits = 0;
        for (; p != end && *p != ';'; ++p)
        {
            const auto digit = hex ? hexValue (*p) : (isDigit (*p) ? *p - '0' : -1);
            if (digit < 0 || ++digits > 8)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        return digits > 0 && skip (';') && codePoint != 0 && codePoint <= 0x10ffff
            && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
    }

    bool attributeValue()
    {
        if (p == end || (*p != '"' && *p != '\''))
            return false;

        const auto quote = *p++;
        while (p != end && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p++ == '&' && ! reference())
                return false;
        }
        return skip (quote);
    }

    /** Sorted, so a repeated name is found in n log n, not in n squared. */
    static bool allDistinct (std::vector<std::string_view>& names)
    {
        std::sort (names.begin(), names.end());
        return std::adjacent_find (names.begin(), names.end()) == names.end();
    }

    bool element (int depth)
    {
        std::string_view tag;
        if (! skip ('<') || ! name (tag))
            return false;

        if (depth == 2 && ++childCount > limits::maxChildElements)
            return false;

        std::vector<std::string_view> attributes;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (skip ('>'))
                break;
            if (startsWith ("/>"))
                return (p += 2, allDistinct (attributes));

            std::string_view attribute;
            if (! spaced || ! name (attribute) || ++attributeCount > limits::maxAttributes)
                return false;
            attributes.push_back (attribute);

            skipSpace();
            if (! skip ('='))
                return false;
            skipSpace();
            if (! attributeValue())
                return false;
        }

        if (! allDistinct (attributes) || ! content (depth))
            return false;

        std::string_view closing;
        p += 2; // "</", seen by content()
        if (! name (closing) || closing != tag)
            return false;
        skipSpace();
        return skip ('>');
    }

    /** Up to the element's closing tag: child elements and text as the layout
        has them at this depth; no markup of any other kind. */
    bool content (int depth)
    {
        while (p != end)
        {
            if (*p == '<')
            {
                if (startsWith ("</"))
                    return true;
                if (depth >= maxDepth() || (end - p >= 2 && (p[1] == '!' || p[1] == '?')))
                    return false;
                if (! element (depth + 1))
                    return false;
                continue;
            }

            if (! isSpace (*p) && ! mayHoldText (depth))
                return false;
            if (*p++ == '&' && ! reference())
                return false;
        }
        return false;
    }
};

//==============================================================================
/** What a number's text must become before the framework converts it. */
struct NumberCheck
{
    enum class Action { keep, replace, remove, refuse } action;
    const char* replacement = nullptr;
};

/** A parameter value as text. The framework reads it as a double and casts it
    to float, with no range check and an exponent that overflows an int past
    nine digits, so anything outside what a float holds is brought inside it
    here (the parameter's range then clamps it). Non-finite text ("nan" from an
    older save) is removed, so the parameter takes its default, as the audio
    thread already reads such a value. */
NumberCheck checkNumber (const juce::String& value)
{
    using Action = NumberCheck::Action;
    const auto text = value.toStdString();
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;

    const auto word = juce::String (text.substr (i)).toLowerCase();
    if (word == "nan" || word == "inf" || word == "infinity")
        return { Action::remove };

    // The mantissa's digits, and the decimal order of its first significant one.
    std::string integerPart, fractionPart;
    for (; i < text.size() && isDigit (text[i]); ++i)
        integerPart += text[i];
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit (text[i]); ++i)
            fractionPart += text[i];
    if (integerPart.empty() && fractionPart.empty())
        return { Action::refuse };

    const auto firstInInteger = integerPart.find_first_not_of ('0');
    const auto firstInFraction = fractionPart.find_first_not_of ('0');
    const bool zero = firstInInteger == std::string::npos && firstInFraction == std::string::npos;
    auto order = firstInInteger != std::string::npos ? (juce::int64) (integerPart.size() - firstInInteger) - 1
                                                     : -(juce::int64) firstInFraction - 1;

    // The exponent, saturated: a float never needs more than two digits of it.
    juce::int64 exponent = 0;
    int significantExponentDigits = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        const bool negativeExponent = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;

        const auto digitsStart = i;
        for (; i < text.size() && isDigit (text[i]); ++i)
        {
            if (exponent != 0 || text[i] != '0')
                ++significantExponentDigits;
            exponent = juce::jmin ((juce::int64) 1000000, exponent * 10 + (text[i] - '0'));
        }
        if (i == digitsStart)
            return { Action::refuse };
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return { Action::refuse };

    if (zero)
        return significantExponentDigits > 3 ? NumberCheck { Action::replace, "0" } : NumberCheck { Action::keep };

    order += exponent;
    if (order > 37)
        return { Action::replace, negative ? "-1e38" : "1e38" };
    if (order < -37)
        return { Action::replace, "0" };
    if (significantExponentDigits > 3)
        return { Action::refuse }; // in range only through thousands of mantissa digits: not a writer's number
    return { Action::keep };
}

/** Makes every number the restore converts safe to convert; false when one is
    not a number at all. */
bool makeNumbersSafe (juce::XmlElement& root)
{
    if (root.hasAttribute ("edit") && ! readInteger (root.getStringAttribute ("edit")).has_value())
        return false;

    static const juce::Identifier value ("value");
    for (auto* child : root.getChildIterator())
    {
        if (! child->hasAttribute (value))
            continue;

        const auto check = checkNumber (child->getStringAttribute (value));
        switch (check.action)
        {
            case NumberCheck::Action::keep:     break;
            case NumberCheck::Action::replace:  child->setAttribute (value, check.replacement); break;
            case NumberCheck::Action::remove:   child->removeAttribute (value); break;
            case NumberCheck::Action::refuse:   return false;
        }
    }
    return true;
}

/** A path no file system opens would also keep a save of the state past the
    text bound once escaped (each byte of a path can take six). */
bool pathsFit (const juce::XmlElement& root)
{
    for (auto name : { "ir1", "ir2" })
        if (root.getStringAttribute (name).getNumBytesAsUTF8() > limits::maxPathBytes)
            return false;
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const void* bytes, size_t numBytes, Layout layout)
{
    const auto* text = static_cast<const char*> (bytes);
    if (text == nullptr || numBytes == 0
        || ! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), numBytes)
        || ! Scanner (text, numBytes, layout).isDocument())
        return {};

    // The framework's decoder steps over a character's continuation bytes without
    // looking, so a sequence cut short at the end walks it past the terminator:
    // the check above refuses those, and the zero padding keeps any look-ahead
    // inside our own copy all the same.
    constexpr size_t padding = 4;
    std::vector<char> terminated (numBytes + padding, 0);
    std::memcpy (terminated.data(), text, numBytes);
    return juce::parseXML (juce::String (juce::CharPointer_UTF8 (terminated.data())));
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    constexpr int header = 8;
    constexpr juce::uint32 magic = 0x21324356; // "VC2!", the framework's binary XML container
    if (data == nullptr || sizeInBytes <= header || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    // The framework reads the length as a signed number and takes at most what
    // the block holds; a length that claims more leaves the closing zero in the
    // text taken. A block cut short then fails as text that does not parse.
    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + header;
    auto size = (size_t) juce::jmin (length, sizeInBytes - header);
    while (size > 0 && text[size - 1] == 0)
        --size;
    if (size > limits::maxTextBytes)
        return {};

    auto xml = parse (text, size, Layout::parameterTree);
    if (xml == nullptr || ! pathsFit (*xml) || ! makeNumbersSafe (*xml))
        return {};
    return xml;
}

std::optional<int> readInteger (const juce::String& text)
{
    auto s = text.getCharPointer();
    const bool negative = *s == '-';
    if (negative)
        ++s;
    if (s.isEmpty())
        return {};

    juce::int64 magnitude = 0;
    for (; ! s.isEmpty(); ++s)
    {
        if (*s < '0' || *s > '9')
            return {};
        magnitude = juce::jmin ((juce::int64) INT_MAX + 1, magnitude * 10 + (*s - '0'));
    }

    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, negative ? -magnitude : magnitude);
}
} // namespace statetext
