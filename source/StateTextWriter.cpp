#include "StateText.h"

// The framework's XML writer, single-line form, written straight from the
// value tree: the same bytes, without building an XmlElement whose attributes
// each cost a search of the ones before them.

#include <cstring>

namespace statetext
{
namespace
{
/** The characters the framework's writer leaves as they are. */
bool isLegalAsIs (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c > 0 && c < 128 && std::strchr (" .,;:-()_+=?!$#@[]/|*%~{}'\\", (int) c) != nullptr);
}

/** An attribute value as the framework escapes it (line breaks included). */
void writeEscaped (juce::OutputStream& out, const juce::String& text)
{
    for (auto t = text.getCharPointer();;)
    {
        const auto c = t.getAndAdvance();
        if (c == 0)
            return;

        if (isLegalAsIs (c))
        {
            out.writeByte ((char) c);
            continue;
        }

        switch (c)
        {
            case '&':  out << "&amp;"; break;
            case '"':  out << "&quot;"; break;
            case '>':  out << "&gt;"; break;
            case '<':  out << "&lt;"; break;
            default:   out << "&#" << (int) c << ';'; break;
        }
    }
}

struct Extent
{
    int children = 0, attributes = 0, depth = 0;
};

/** One element of the tree's own binary form (ValueTree::writeToStream: type,
    properties in order, children), which is the one way to visit a tree's
    properties in order without a search by name for each value. */
bool writeElement (juce::OutputStream& out, juce::InputStream& tree, int depth, Extent& extent)
{
    const auto tag = tree.readString();
    const auto numProperties = tree.readCompressedInt();
    if (numProperties < 0)
        return false;

    extent.depth = juce::jmax (extent.depth, depth);
    extent.attributes += numProperties;
    if (depth == 2)
        ++extent.children;

    out.writeByte ('<');
    out << tag;

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = tree.readString();
        const auto value = juce::var::readFromStream (tree);
        out.writeByte (' ');
        if (auto* binary = value.getBinaryData())
        {
            out << "base64:" << name << "=\"";
            writeEscaped (out, binary->toBase64Encoding());
        }
        else
        {
            out << name << "=\"";
            writeEscaped (out, value.toString());
        }
        out.writeByte ('"');
    }

    const auto numChildren = tree.readCompressedInt();
    if (numChildren <= 0)
    {
        out.write ("/>", 2);
        return numChildren == 0;
    }

    out.writeByte ('>');
    for (int i = 0; i < numChildren; ++i)
        if (! writeElement (out, tree, depth + 1, extent))
            return false;
    out.write ("</", 2);
    out << tag;
    out.writeByte ('>');
    return true;
}
} // namespace

bool writeStateBlock (const juce::ValueTree& tree, juce::MemoryBlock& destData)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!", as copyXmlToBinary writes it
    Extent extent;
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) magic);
        out.writeInt (0);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

        juce::MemoryOutputStream binary;
        tree.writeToStream (binary);
        juce::MemoryInputStream in (binary.getData(), binary.getDataSize(), false);
        writeElement (out, in, 1, extent);
        out.writeByte (0);
    }

    const auto textBytes = destData.getSize() - 9;
    static_cast<juce::uint32*> (destData.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) textBytes);

    return textBytes <= limits::maxTextBytes && extent.depth <= 2
        && extent.children <= limits::maxChildElements && extent.attributes <= limits::maxAttributes;
}
} // namespace statetext
