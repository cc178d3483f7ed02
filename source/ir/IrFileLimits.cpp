#include "IrFileLimits.h"

#include <limits>

namespace aur
{
namespace
{
// A chunked file's sound data start when it has no sound data chunk.
constexpr juce::int64 noSoundData = -1;

// Where a spent stream says it is: past the end of any chunk a reader may walk to.
constexpr juce::int64 beyondAnyChunk = std::numeric_limits<juce::int64>::max() / 4;

/** Reads little- or big-endian integers and four-character tags at absolute
    positions; a read past the end gives false. */
class HeaderBytes
{
public:
    explicit HeaderBytes (juce::InputStream& s) : in (s), size (s.getTotalLength()) {}

    juce::int64 fileSize() const { return size; }

    bool at (juce::int64 pos, void* dest, int n)
    {
        return pos >= 0 && pos + n <= size && in.setPosition (pos) && in.read (dest, n) == n;
    }

    bool tag (juce::int64 pos, juce::uint32& v) { return u32 (pos, v, false); }

    bool u16 (juce::int64 pos, juce::uint32& v, bool bigEndian)
    {
        juce::uint8 b[2];
        if (! at (pos, b, 2))
            return false;
        v = bigEndian ? (juce::uint32) ((b[0] << 8) | b[1]) : (juce::uint32) ((b[1] << 8) | b[0]);
        return true;
    }

    bool u32 (juce::int64 pos, juce::uint32& v, bool bigEndian)
    {
        juce::uint8 b[4];
        if (! at (pos, b, 4))
            return false;
        v = bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
        return true;
    }

    bool u64 (juce::int64 pos, juce::uint64& v)
    {
        juce::uint8 b[8];
        if (! at (pos, b, 8))
            return false;
        v = juce::ByteOrder::littleEndianInt64 (b);
        return true;
    }

private:
    juce::InputStream& in;
    const juce::int64 size;
};

constexpr juce::uint32 fourCC (const char* s)
{
    return (juce::uint32) (juce::uint8) s[0] | ((juce::uint32) (juce::uint8) s[1] << 8)
         | ((juce::uint32) (juce::uint8) s[2] << 16) | ((juce::uint32) (juce::uint8) s[3] << 24);
}

// The WAV reader turns these chunks into metadata strings, a cue chunk into six
// strings per 24 bytes: a large one costs memory many times its size. Real
// ones hold a few names and markers.
constexpr juce::uint64 maxMetadataChunkBytes = 1 << 20;

bool wavReaderExpands (juce::uint32 type)
{
    for (const char* t : { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
        if (type == fourCC (t))
            return true;
    return false;
}

bool channelCountIsUsable (juce::uint32 channels) { return channels >= 1 && channels <= irMaxFileChannels; }

// The chunks the WAV reader reads; on any other chunk of no bytes it stops its walk.
bool wavReaderReads (juce::uint32 type)
{
    return type == fourCC ("fmt ") || type == fourCC ("data") || wavReaderExpands (type);
}

/** The RIFF walk the framework's WAV reader makes, chunk by chunk, up to the
    RIFF's end or the file's, whichever comes first. A RIFF size past the file
    (a streaming writer's 0xFFFFFFFF) ends the walk at the file's end. */
ChunkLayout riffLayout (HeaderBytes& h, bool rf64)
{
    constexpr ChunkLayout unsound { false, noSoundData };
    juce::uint32 riffSize = 0, wave = 0;
    if (! h.u32 (4, riffSize, false) || ! h.tag (8, wave) || wave != fourCC ("WAVE"))
        return {};  // not a WAVE file: the reader refuses it by itself

    juce::int64 pos = 12, end = 8 + (juce::int64) riffSize;
    juce::uint64 rf64DataSize = 0;
    if (rf64)
    {
        // The true sizes are in the ds64 chunk, which must come first.
        juce::uint32 type = 0, length = 0;
        juce::uint64 riffSize64 = 0;
        if (! h.tag (pos, type) || type != fourCC ("ds64") || ! h.u32 (pos + 4, length, false) || length < 28
            || ! h.u64 (pos + 8, riffSize64) || ! h.u64 (pos + 16, rf64DataSize))
            return unsound;
        // The reader adds the data size, a signed 64-bit number to it, to its
        // position unchecked: a size near 2^63 overflows there. Unlike the
        // 32-bit sizes a streaming writer leaves unwritten (RF64 writers fill
        // ds64 when they close the file), a data size past the file's end is a
        // lie: refused here, and again at the data chunk against what follows
        // it. The RIFF size is taken as the 32-bit one is: past the file, the
        // walk ends at the file's end (the reader's sum is unsigned).
        if (rf64DataSize > (juce::uint64) h.fileSize())
            return unsound;
        end = riffSize64 > (juce::uint64) h.fileSize() ? h.fileSize() : 8 + (juce::int64) riffSize64;
        pos += 8 + (juce::int64) length + (length & 1);
    }
    end = juce::jmin (end, h.fileSize());

    ChunkLayout layout { true, noSoundData };
    while (pos + 8 <= end)
    {
        juce::uint32 type = 0, length32 = 0;
        if (! h.tag (pos, type) || ! h.u32 (pos + 4, length32, false))
            return unsound;

        juce::uint64 length = length32;
        const bool sizeFromDs64 = rf64 && type == fourCC ("data") && rf64DataSize > 0;
        if (sizeFromDs64)
            length = rf64DataSize;

        const auto body = pos + 8;
        if (type == fourCC ("data"))
            layout.soundDataStart = body;  // the reader takes the last one

        if (length > (juce::uint64) (h.fileSize() - body))
        {
            // A file cut short, or a streaming writer's size it never came back
            // to: the reader reads zeros past the end and allocates nothing by
            // the data's size, and nothing after it is in the file to be read.
            // Any other chunk cut short sends a metadata reader past the end.
            if (type == fourCC ("data") && ! sizeFromDs64)
                return layout;
            return unsound;
        }
        if (length > maxMetadataChunkBytes && wavReaderExpands (type))
            return unsound;

        if (type == fourCC ("fmt "))
        {
            juce::uint32 channels = 0;
            if (length < 16 || ! h.u16 (body + 2, channels, false) || ! channelCountIsUsable (channels))
                return unsound;
        }
        if (length == 0 && ! wavReaderReads (type))
            break;
        pos = body + (juce::int64) length + (juce::int64) (length & 1);
    }
    return layout;
}

/** The FORM walk the framework's AIFF reader makes. */
ChunkLayout aiffLayout (HeaderBytes& h)
{
    constexpr ChunkLayout unsound { false, noSoundData };
    juce::uint32 formSize = 0, kind = 0;
    if (! h.u32 (4, formSize, true) || ! h.tag (8, kind)
        || (kind != fourCC ("AIFF") && kind != fourCC ("AIFC")))
        return {};

    // The reader takes the FORM size as a signed number: a negative one ends its
    // walk at once. One past the file ends it at the file's end.
    const auto end = juce::jmin ((juce::int64) 8 + (juce::int64) (juce::int32) formSize, h.fileSize());
    juce::int64 pos = 12;
    ChunkLayout layout { true, noSoundData };
    while (pos + 8 <= end)
    {
        juce::uint32 type = 0, length = 0;
        if (! h.tag (pos, type) || ! h.u32 (pos + 4, length, true))
            return unsound;

        const auto body = pos + 8;
        if (type == fourCC ("SSND"))
        {
            // The samples start after the offset and block size fields, and
            // `offset` bytes further (a signed number to the reader). A file
            // without those fields has them read as zeros.
            juce::uint32 offset = 0;
            h.u32 (body, offset, true);
            layout.soundDataStart = body + 8 + (juce::int32) offset;
        }

        if ((juce::int64) length > h.fileSize() - body)
        {
            // As for a WAV's data: the sound cut short is read as far as it goes.
            if (type == fourCC ("SSND"))
                return layout;
            return unsound;
        }

        juce::uint32 count = 0;
        if (type == fourCC ("COMM"))
        {
            if (length < 18 || ! h.u16 (body, count, true) || ! channelCountIsUsable (count))
                return unsound;
        }
        else if (type == fourCC ("MARK") || type == fourCC ("COMT"))
        {
            // Every marker and every comment takes at least eight bytes; the
            // reader loops over the count it is given, with or without them.
            if (length < 2 || ! h.u16 (body, count, true) || (juce::int64) count * 8 > (juce::int64) length - 2)
                return unsound;
        }
        const auto chunkEnd = body + (juce::int64) length;
        pos = chunkEnd + (chunkEnd & 1);
    }
    return layout;
}

bool isUncompressed (const juce::String& formatName)
{
    static const juce::String wav = juce::WavAudioFormat().getFormatName();
    static const juce::String aiff = juce::AiffAudioFormat().getFormatName();
    return formatName == wav || formatName == aiff;
}
} // namespace

ChunkLayout walkChunkLayout (juce::InputStream& file)
{
    HeaderBytes h (file);
    juce::uint32 magic = 0;
    if (! h.tag (0, magic))
        return {};
    if (magic == fourCC ("RIFF") || magic == fourCC ("RF64"))
        return riffLayout (h, magic == fourCC ("RF64"));
    if (magic == fourCC ("FORM"))
        return aiffLayout (h);
    return {};
}

bool readerClaimsFit (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const juce::uint64 channels = reader.numChannels;
    const juce::uint64 bits = reader.bitsPerSample;
    if (channels < 1 || channels > irMaxFileChannels || fileBytes <= 0)
        return false;

    if (isUncompressed (reader.getFormatName()))
    {
        // Sizes the PCM readers decode; any other leaves the samples undecoded,
        // and a size below a byte makes them divide by zero. A length past the
        // bytes is not refused: framesTheFileCanHold cuts it to them.
        return bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    if (bits < 1 || bits > 32)
        return false;
    return juce::jmax ((juce::int64) 0, reader.lengthInSamples) <= fileBytes * irMaxFramesPerCompressedByte;
}

juce::int64 framesTheFileCanHold (const juce::AudioFormatReader& reader, juce::int64 soundBytes)
{
    const auto claimed = juce::jmax ((juce::int64) 0, reader.lengthInSamples);
    const auto bytes = juce::jmax ((juce::int64) 0, soundBytes);
    const auto frameBytes = (juce::int64) ((juce::uint64) reader.numChannels * reader.bitsPerSample / 8);
    if (! isUncompressed (reader.getFormatName()))
        return juce::jmin (claimed, bytes * irMaxFramesPerCompressedByte);
    return frameBytes > 0 ? juce::jmin (claimed, bytes / frameBytes) : 0;
}

//==============================================================================
MeteredFileStream::Budget MeteredFileStream::Budget::forFileOf (juce::int64 fileBytes)
{
    const auto size = juce::jmax ((juce::int64) 0, fileBytes);
    return { 3 * size + 256 * 1024, size / 16 + 65536, std::chrono::milliseconds (4000 + size / 1000) };
}

MeteredFileStream::MeteredFileStream (const juce::File& file, Budget b, std::function<bool()> stop)
    : in (file), budget (b), abandon (std::move (stop))
{
}

juce::int64 MeteredFileStream::getTotalLength() { return in.getTotalLength(); }

bool MeteredFileStream::isExhausted() { return spent || in.isExhausted(); }

juce::int64 MeteredFileStream::getPosition() { return spent ? beyondAnyChunk : in.getPosition(); }

int MeteredFileStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || ! charge (0))
        return 0;
    const int got = juce::jmax (0, in.read (destBuffer, maxBytesToRead));
    return charge (got) ? got : 0;
}

bool MeteredFileStream::setPosition (juce::int64 newPosition)
{
    return charge (0) && in.setPosition (newPosition);
}

bool MeteredFileStream::charge (juce::int64 bytesRead)
{
    // Called before every read or move with 0, and after every read with what it
    // gave: a read that gives nothing counts as two calls, so a decoder that
    // spins at the end of the file spends its budget the sooner.
    if (spent)
        return false;
    calls += bytesRead == 0 ? 1 : 0;
    bytes += bytesRead;
    spent = bytes > budget.bytes || calls > budget.calls
         || std::chrono::steady_clock::now() - opened >= budget.time
         || (abandon && abandon());
    return ! spent;
}

//==============================================================================
MeteredReader openMeteredReader (juce::AudioFormatManager& formats, const juce::File& file,
                                 std::function<bool()> abandon)
{
    ChunkLayout layout;
    juce::int64 fileBytes = 0;
    {
        RegularFileStream probe (file);
        if (! probe.openedOk())
            return {};
        fileBytes = probe.getTotalLength();
        layout = walkChunkLayout (probe);
        if (! layout.sound)
            return {};
    }
    const auto soundBytes = layout.soundDataStart < 0 ? 0
                          : juce::jlimit ((juce::int64) 0, fileBytes, fileBytes - layout.soundDataStart);

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<MeteredFileStream> (file, MeteredFileStream::Budget::forFileOf (fileBytes), abandon);
        if (! stream->openedOk())
            continue;

        const auto* meter = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
        if (reader == nullptr)
            continue;
        if (meter->overspent() || ! readerClaimsFit (*reader, fileBytes))
            return {};
        return { std::move (reader), meter, soundBytes };
    }
    return {};
}

} // namespace aur
