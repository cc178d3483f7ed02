#include "SoundFiles.h"
#include "FolderScan.h"
#include "StateText.h"
#include "ZqUserFolder.h"
#include "RegularFileStream.h"

#include <map>

namespace zqpresets
{
namespace
{
const juce::String extension (".zqsuono");
const juce::String tag ("ZQSUONO");

// A sound is a few kilobytes (24 parameters and two paths). Anything past a
// megabyte is not one of ours and is refused before it is read whole.
constexpr juce::int64 maxFileBytes = 1 << 20;

// Longest file name (in UTF-8 bytes) most file systems take is 255. The
// extension and the framework's temporary sibling ("_temp" + 8 hex digits)
// must still fit.
constexpr int maxNameBytes = 255 - 8 - 13;

// The framework's own Base64 alphabet (MemoryBlock::toBase64Encoding).
const juce::String encodingTable (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");

/** Decodes the framework's text encoding strictly: the framework's decoder takes
    any byte count (a huge or negative one allocates without limit) and reads
    unknown characters as zero bits, so a damaged file would decode to garbage. */
bool decodeState (const juce::String& text, juce::MemoryBlock& block)
{
    const auto compact = text.removeCharacters (" \t\r\n");
    const auto dot = compact.indexOfChar ('.');
    const auto count = compact.substring (0, dot);

    if (dot <= 0 || count.length() > 9 || ! count.containsOnly ("0123456789"))
        return false;

    const auto numBytes = count.getLargeIntValue();
    if (numBytes <= 0 || numBytes > maxFileBytes)
        return false;

    const auto body = compact.substring (dot + 1);
    if (body.length() != (int) ((numBytes * 8 + 5) / 6) || ! body.containsOnly (encodingTable))
        return false;

    return block.fromBase64Encoding (compact) && (juce::int64) block.getSize() == numBytes;
}

std::unique_ptr<juce::XmlElement> readDocument (const juce::File& file)
{
    // Only a regular file is opened: a FIFO of a sound's name would hold the
    // message thread until something wrote to it.
    aur::RegularFileStream in (file);
    if (! in.openedOk() || in.getTotalLength() > maxFileBytes)
        return {};

    // The file may grow between the size check and the read.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxFileBytes)
        return {};

    // A sound file may come from anyone: only text our writer could have
    // written reaches the framework's parser.
    return statetext::parse (bytes.getData(), bytes.getSize(), statetext::Layout::soundFile);
}
} // namespace

juce::File folderFor (const juce::String& plugin)
{
    return zqUserFolder().getChildFile (plugin + " Suoni");
}

juce::String legalName (const juce::String& typedName)
{
    auto name = juce::File::createLegalFileName (typedName);

    juce::String printable;
    for (auto c : name)
        if (c >= 0x20 && c != 0x7f)
            printable += c;

    // Leading dots would hide the file or name the folder itself or its parent;
    // trailing dots and blanks are dropped by some file systems.
    name = printable.trim().trimCharactersAtStart (".").trimCharactersAtEnd (". ").trim();

    while (name.getNumBytesAsUTF8() > (size_t) maxNameBytes)
        name = name.dropLastCharacters (1);

    return name.trimEnd();
}

namespace
{
/** The file of that name in the folder. Not getChildFile: it reads a name
    starting with "~" as a home folder and leaves the folder behind. */
juce::File inFolder (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

/** The file a listed name stands for, its extension as the writer writes it. */
juce::File exactFileFor (const juce::File& folder, const juce::String& listedName)
{
    if (listedName.isEmpty() || listedName.containsAnyOf ("/\\") || listedName.containsChar (0))
        return {};

    const auto file = inFolder (folder, listedName + extension);
    return file.getParentDirectory() == folder ? file : juce::File();
}
} // namespace

juce::File fileFor (const juce::String& plugin, const juce::String& listedName)
{
    const auto folder = folderFor (plugin);
    const auto file = exactFileFor (folder, listedName);
    if (file == juce::File() || aur::isRegularFile (file))
        return file;

    const auto listed = scanSoundFolder (plugin);
    const auto found = listed.files.find (listedName);
    return found != listed.files.end() ? found->second : file;
}

SoundFolder scanSoundFolder (const juce::String& plugin)
{
    SoundFolder listed;
    const auto folder = folderFor (plugin);
    aur::FolderScan scan;

    for (const auto& entry : scan.read (folder))
    {
        if (entry.isFolder || ! entry.name.endsWithIgnoreCase (extension))
            continue;

        const auto name = entry.name.dropLastCharacters (extension.length());
        if (exactFileFor (folder, name) == juce::File())
            continue;

        const auto exact = entry.name.endsWith (extension);
        auto [place, isNew] = listed.files.emplace (name, entry.file);
        if (! isNew && (exact || (! place->second.getFileName().endsWith (extension)
                                  && entry.name < place->second.getFileName())))
            place->second = entry.file;
    }

    listed.incomplete = scan.leftSomethingOut();
    return listed;
}

namespace
{
bool writeSound (juce::AudioProcessor& processor, const juce::String& plugin,
                 const juce::String& name, const juce::File& target)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    if (block.isEmpty())
        return false;

    juce::XmlElement sound (tag);
    sound.setAttribute ("plugin", plugin);
    sound.setAttribute ("name", name);
    sound.addTextElement (block.toBase64Encoding());

    target.getParentDirectory().createDirectory();

    // writeTo writes a temporary sibling and moves it over the target.
    return sound.writeTo (target, juce::XmlElement::TextFormat());
}
} // namespace

bool writeSoundFile (juce::AudioProcessor& processor, const juce::String& plugin,
                     const juce::String& name, const juce::File& file)
{
    return writeSound (processor, plugin, name, file);
}

bool save (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& name)
{
    const auto fileName = legalName (name);
    return fileName.isNotEmpty()
        && writeSound (processor, plugin, name, inFolder (folderFor (plugin), fileName + extension));
}

bool overwrite (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& listedName)
{
    const auto file = fileFor (plugin, listedName);
    return file != juce::File() && writeSound (processor, plugin, listedName, file);
}

bool readSoundFile (const juce::File& file, juce::MemoryBlock& state)
{
    const auto document = readDocument (file);
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase (tag))
        return false;

    juce::MemoryBlock block;
    if (! decodeState (document->getAllSubText().trim(), block))
        return false;

    // The processor ignores a block it cannot read; refusing it here keeps a
    // damaged sound from reporting success.
    if (statetext::readStateBlock (block.getData(), (int) block.getSize()) == nullptr)
        return false;

    state = std::move (block);
    return true;
}

bool load (juce::AudioProcessor& processor, const juce::String& plugin, const juce::String& name)
{
    return loadFile (processor, fileFor (plugin, name));
}

bool loadFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    if (file == juce::File() || ! readSoundFile (file, block))
        return false;

    processor.setStateInformation (block.getData(), (int) block.getSize());
    processor.updateHostDisplay();
    return true;
}

namespace
{
std::map<juce::AudioProcessor*, juce::String>& nameTable()
{
    static std::map<juce::AudioProcessor*, juce::String> names;
    return names;
}
} // namespace

juce::String& currentName (juce::AudioProcessor& processor)
{
    return nameTable()[&processor];
}

void forgetCurrentName (juce::AudioProcessor& processor)
{
    nameTable().erase (&processor);
}
} // namespace zqpresets
