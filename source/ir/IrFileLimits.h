#pragma once

#include "RegularFileStream.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <functional>
#include <memory>

/** What an impulse-response file may claim before the loader believes it.

    Any file can be chosen, or named by a session or a sound from anyone, and the
    framework's readers trust their headers: a channel count read as a signed
    16-bit number, a chunk size that sends a metadata reader allocating and
    looping far past the end of the file, a length no file of that size can hold.
    These checks run before the readers (chunk layout), between opening and
    allocating (the claims), and while decoding (the metered stream). */
namespace aur
{

/** Widest file a response is read from. Only four channels are used; 64 is the
    widest layout in real use (seventh-order ambisonics) and keeps the readers'
    per-frame work small. */
constexpr unsigned irMaxFileChannels = 64;

/** Most frames per byte a compressed file is believed to hold. Only digital
    silence packs tight: a silent FLAC frame of the standard encoders' 4096
    samples takes a dozen bytes (about 340 frames per byte), a silent Vorbis
    packet gives at most 4096 frames for a couple of bytes and its share of the
    page. A response has sound in it and stays far below; only silence in
    blocks of 16384 samples or more, which no response is, comes above. */
constexpr juce::int64 irMaxFramesPerCompressedByte = 1024;

/** What the chunk walk found in a file. */
struct ChunkLayout
{
    bool sound = true;
    /** Where the samples start: 0 in a file that is not chunked (its reader
        decides), negative in a chunked one that has no sound data chunk. */
    juce::int64 soundDataStart = 0;
};

/** For a RIFF/RF64 (WAV) or FORM (AIFF) file: whether every chunk lies inside
    the file, the format chunk's channel count is at most irMaxFileChannels, the
    metadata chunks the WAV reader expands into text are at most 1 MiB and the
    AIFF marker and comment counts fit their chunks; and where the samples start.
    The framework's readers allocate by the chunk sizes and spin on chunks that
    end past the file; its WAV reader lays out every claimed channel before we
    could ask for four. Only the sound data ('data', 'SSND') may run past the end
    (a file cut short, a streaming writer's unwritten size): the readers read
    zeros there, allocate nothing by its size, and nothing follows it in the
    file; but not an RF64 file's data by its ds64 size, which no writer leaves
    unwritten and the WAV reader adds to its position unchecked. A container
    size past the end of the file ends the walk there. Files
    of other kinds pass: their readers decide. Reads the stream from its start. */
ChunkLayout walkChunkLayout (juce::InputStream& file);

/** Whether what an opened reader claims could be true of a file of `fileBytes`:
    1 to irMaxFileChannels channels (taken as the unsigned number it is), a sample
    size the reader decodes, and for a compressed file no more frames than
    irMaxFramesPerCompressedByte in each byte. */
bool readerClaimsFit (const juce::AudioFormatReader& reader, juce::int64 fileBytes);

/** The frames worth reading: what the reader claims, but for an uncompressed
    file no more than `soundBytes` (the file's bytes from where its samples
    start) hold, for a compressed one no more than readerClaimsFit allows.
    A file cut short or never given its length claims more than it has; past
    its bytes the reader would only give silence, and allocate for it. */
juce::int64 framesTheFileCanHold (const juce::AudioFormatReader& reader, juce::int64 soundBytes);

/** A file stream that meters a reader's work on it. Past its budget it reads
    nothing, reports itself exhausted and at a position beyond any chunk, so a
    decoder stops at once, and overspent() tells the loader to give up the file.
    The budgets: three times the file's bytes plus 256 KiB read (a decoder reads
    a file once, FLAC twice when it must count the frames, Vorbis a few 64 KiB
    pieces more to find the end), one call per 16 bytes plus 65536, and a time
    that only a decoder far slower than the file's bytes should take reaches
    (four seconds plus one per megabyte: a FLAC file of unknown length is
    decoded whole before it is opened, and silence packed into the largest
    frames took about 60 µs a byte to count here). The stream also stops as
    soon as `abandon` says so, so the pool's stop reaches a reader still opening.
    Only a regular file opens (RegularFileStream). */
class MeteredFileStream final : public juce::InputStream
{
public:
    struct Budget
    {
        juce::int64 bytes = 0, calls = 0;
        std::chrono::milliseconds time { 0 };

        static Budget forFileOf (juce::int64 fileBytes);
    };

    MeteredFileStream (const juce::File& file, Budget budget, std::function<bool()> abandon = {});

    bool openedOk() const { return in.openedOk(); }
    bool overspent() const noexcept { return spent; }

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    bool charge (juce::int64 bytesRead);

    RegularFileStream in;
    const Budget budget;
    const std::function<bool()> abandon;
    const std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    juce::int64 bytes = 0, calls = 0;
    bool spent = false;
};

/** A reader for the file, as the format manager would pick it (the registered
    formats that take the file's extension, in order), but reading through a
    metered stream, after the chunk layout was checked and with its claims
    checked; nullptr at once when the file is not a regular file, and when it
    is unreadable or claims what it cannot hold. */
struct MeteredReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    const MeteredFileStream* stream = nullptr;  // owned by the reader
    juce::int64 soundBytes = 0;                 // the file's bytes from where its samples start

    bool overspent() const { return stream != nullptr && stream->overspent(); }
};

MeteredReader openMeteredReader (juce::AudioFormatManager& formats, const juce::File& file,
                                 std::function<bool()> abandon);

} // namespace aur
