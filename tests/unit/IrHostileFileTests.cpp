// Impulse-response files whose headers lie, found by fuzzing the loader, and
// the legitimate files at the edges of the same checks.

#include "IrLoadFixture.h"
#include "HostileIrFiles.h"
#include "ir/IrFileLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using testing_support::IrLoad;
using namespace testing_support::hostile;

namespace
{
Bytes cueChunkClaiming2GB()
{
    // The reader allocates what the chunk's size says, then walks as many cue
    // points as the count says through that (zeroed) memory, a string for each.
    ByteWriter cue;
    cue.le32 (0x7FFFFFFF).zeros (24);
    return riff ({ wavFormatChunk (1, 48000, 16), chunk ("cue ", 0x7FFFFFF0, 0, cue.bytes),
                   chunk ("data", 64, 64) });
}

Bytes adtlListPastTheEnd()
{
    // The reader walks the sub-chunks of a LIST until its claimed end; at the end
    // of the file its reads give nothing and it never gets there.
    ByteWriter adtl;
    adtl.tag ("adtl");
    return riff ({ wavFormatChunk (1, 48000, 16), chunk ("data", 16, 16), chunk ("LIST", 4096, 0, adtl.bytes) });
}

Bytes extensibleWithChannels (uint32_t channels)
{
    // WAVE_FORMAT_EXTENSIBLE: the reader names every claimed channel in a layout,
    // one at a time, before the file is even opened.
    ByteWriter fmt;
    fmt.tag ("fmt ").le32 (40).le16 (0xFFFE).le16 (channels).le32 (48000).le32 (96000).le16 (2).le16 (16)
        .le16 (22).le16 (16).le32 (0x3)                                                // size, bits, mask
        .le32 (1).le16 (0).le16 (0x10).append ({ 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 }); // PCM
    return riff ({ fmt.bytes, chunk ("data", 0, 0) });
}

Bytes aiffWithoutSoundAndZeroBits()
{
    // No SSND chunk: the frame count stays as COMM says, and a frame of zero
    // bytes makes the reader divide by zero.
    auto bytes = aiff (1, 100, 0, 48000, 0, 0);
    bytes.resize (bytes.size() - 16);  // drop the SSND chunk
    bytes[7] = (uint8_t) (bytes.size() - 8);
    return bytes;
}

Bytes flacClaimingTwelveSecondsInOneKilobyte()
{
    FlacWriter::StreamInfo si;
    si.rate = 192000;
    si.channels = 4;
    si.totalSamples = 12 * 192000;
    FlacWriter w (si);
    while (w.bytes().size() < 1000)
        w.constantFrame (4096);
    return w.bytes();
}

Bytes flacOfUnknownLengthPackedTight()
{
    // No length in the header: the reader counts the frames by decoding them.
    // Each 34-byte frame holds 65535 samples of eight channels: 7 s at 655 kHz
    // from 2.4 KB, more than any response can compress to.
    FlacWriter::StreamInfo si;
    si.minBlock = si.maxBlock = 65535;
    si.rate = 655350;
    si.channels = 8;
    FlacWriter w (si);
    while (w.bytes().size() < 2400)
        w.constantFrame (65535);
    return w.bytes();
}

// A hostile file is unreadable, or loads only the frames its bytes hold.
constexpr int unreadable = -1;

struct HostileCase
{
    const char* fileName;
    Bytes (*bytes)();
    int framesItHolds = unreadable;
    // Not a file of bytes: what the path names instead (see hostile::special).
    bool (*make) (const juce::File&) = nullptr;
};

constexpr uint64_t int64Max = 0x7FFFFFFFFFFFFFFFull;

std::ostream& operator<< (std::ostream& os, const HostileCase& c) { return os << c.fileName; }

const HostileCase hostileFiles[] = {
    // 16-bit channel counts the readers take as signed: 4.29e9 channels in an unsigned field.
    { "channels_32768.wav", [] { return wav (32768, 48000, 16, 0, 0); } },
    { "channels_65530.wav", [] { return wav (65530, 48000, 16, 0, 0); } },
    { "channels_65535.wav", [] { return wav (65535, 48000, 16, 0, 0); } },
    { "channels_40000.aif", [] { return aiff (40000, 0, 16, 48000, 8, 0); } },
    { "extensible_40000_channels.wav", [] { return extensibleWithChannels (40000); } },
    // More channels than any format needs, counted as they are.
    { "channels_3000.wav", [] { return wav (3000, 48000, 16, 6000, 6000); } },
    // Chunks that run past the end of the file.
    { "cue_chunk_2GB.wav", cueChunkClaiming2GB },
    { "adtl_list_past_the_end.wav", adtlListPastTheEnd },
    // Sound data that runs past the end is read as far as the file goes: two
    // stereo frames here, one four-channel frame in 60 bytes claiming 12 s.
    { "data_past_the_end.aif", [] { return aiff (2, 1000, 16, 48000, 4008, 8); }, 2 },
    // Lengths the file cannot hold.
    { "12s_4ch_1MHz_in_60_bytes.wav", [] { return wav (4, 1000000, 32, 4u * 4u * 12000000u, 16, 3); }, 1 },
    { "12s_claimed_1kB.flac", flacClaimingTwelveSecondsInOneKilobyte },
    { "unknown_length_packed_tight.flac", flacOfUnknownLengthPackedTight },
    // Sample sizes the readers do not decode.
    { "no_sound_zero_bits.aif", aiffWithoutSoundAndZeroBits },
    { "bits_12.wav", [] { return wav (1, 48000, 12, 30, 30); } },
    // RF64 sizes the file cannot hold. The WAV reader adds the data size to its
    // position as a signed number: INT64_MAX overflows there.
    { "rf64_ds64_sizes_int64_max.wav", [] { return rf64 (2, 100, { int64Max, int64Max }); } },
    { "rf64_data_size_int64_max.wav", [] { return rf64 (2, 100, { Ds64Sizes::asWritten, int64Max }); } },
    { "rf64_data_size_negative.wav", [] { return rf64 (2, 100, { Ds64Sizes::asWritten, 1ull << 63 }); } },
    { "rf64_data_size_all_ones.wav", [] { return rf64 (2, 100, { Ds64Sizes::asWritten, ~0ull }); } },
    { "rf64_data_one_frame_past_the_end.wav", [] { return rf64 (2, 100, { Ds64Sizes::asWritten, 404 }); } },
    // The RIFF size is taken as a RIFF's: past the file the walk ends at its
    // end, and the reader's own sum wraps to a RIFF that holds nothing.
    { "rf64_riff_size_int64_max.wav", [] { return rf64 (2, 100, { int64Max, Ds64Sizes::asWritten }); }, 100 },
    { "rf64_riff_size_all_ones.wav", [] { return rf64 (2, 100, { ~0ull, Ds64Sizes::asWritten }); } },
    // Not regular files: opening a FIFO waits for a writer, a device reads
    // without end. Each is refused before anything is read.
    { "pipe.wav", nullptr, unreadable, special::fifo },
    { "link_to_pipe.flac", nullptr, unreadable, special::linkToFifo },
    { "zero_device.wav", nullptr, unreadable, special::linkToZeroDevice },
    { "null_device.aif", nullptr, unreadable, special::linkToNullDevice },
    { "folder.wav", nullptr, unreadable, special::directory },
    { "socket.ogg", nullptr, unreadable, special::socket },
};
} // namespace

class IrHostileFiles : public IrLoad, public ::testing::WithParamInterface<HostileCase>
{
protected:
    juce::File writeHostile()
    {
        auto f = folder.file (GetParam().fileName);
        if (GetParam().make != nullptr)
        {
            EXPECT_TRUE (GetParam().make (f)) << "could not make " << GetParam().fileName;
            return f;
        }
        const auto bytes = GetParam().bytes();
        EXPECT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));
        return f;
    }
};

TEST_P (IrHostileFiles, AreUnreadableOrHoldOnlyTheirBytesAtOnceAndLeaveTheLoaderFree)
{
    const auto good = write ("good.wav", testing_support::distinctSamples (2, 4800));
    load (0, good);
    ASSERT_TRUE (ready (0));

    const auto hostile = writeHostile();
    const auto status = load (0, hostile);
    if (GetParam().framesItHolds == unreadable)
    {
        EXPECT_EQ (status, "file non leggibile: " + juce::String (GetParam().fileName));
        EXPECT_FALSE (ready (0));
        EXPECT_EQ (Access::cacheSize (p), 1u) << "nothing of the file was kept";
    }
    else
    {
        EXPECT_TRUE (ready (0)) << status;
        EXPECT_EQ (Access::cachedShape (p, hostile).second, GetParam().framesItHolds);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (tickQueuesALoad()) << "tick " << i;

    // The loader's one thread is free: the next load, queued right after, completes.
    EXPECT_EQ (load (1, good), "good  0.1 s  ST");
    EXPECT_TRUE (ready (1));
}

TEST_P (IrHostileFiles, DeletingTheProcessorDuringTheLoadReturnsWithinItsBound)
{
    const auto f = writeHostile();
    auto processor = std::make_unique<AurevoProcessor>();
    testing_support::setParam (*processor, "e1_type", testing_support::impulseType);
    processor->setIrFile (0, f);
    Access::tick (*processor);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 4000.0);
}

INSTANTIATE_TEST_SUITE_P (Fuzzed, IrHostileFiles, ::testing::ValuesIn (hostileFiles),
    [] (const auto& info) { return juce::String (info.param.fileName).replaceCharacter ('.', '_').toStdString(); });

// ---- legitimate files at the edges of the same checks -------------------------

namespace
{
bool writeOgg (const juce::File& f, const juce::AudioBuffer<float>& samples, double rate)
{
    auto stream = std::make_unique<juce::FileOutputStream> (f);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::OggVorbisAudioFormat().createWriterFor (
        stream.get(), rate, (unsigned int) samples.getNumChannels(), 16, {}, 5));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}
} // namespace

TEST_F (IrLoad, WidestFileStillLoadsItsFirstFourChannels)
{
    const auto f = folder.file ("ambisonic.wav");
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (f), 48000.0, aur::irMaxFileChannels, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (testing_support::distinctSamples ((int) aur::irMaxFileChannels, 4800), 0, 4800));
    writer.reset();

    EXPECT_EQ (load (0, f), "ambisonic  0.1 s  TRUE ST");
    EXPECT_EQ (Access::cachedShape (p, f), std::make_pair (4, 4800));
}

TEST_F (IrLoad, OggVorbisFileLoads)
{
    const auto f = folder.file ("Plate.ogg");
    ASSERT_TRUE (writeOgg (f, testing_support::decayingNoise (2, 48000), 48000.0));
    EXPECT_EQ (load (0, f), "Plate  1.0 s  ST");
    EXPECT_TRUE (ready (0));
}

TEST_F (IrLoad, TwelveSecondsOfSilenceInAFlacOfAFewKilobytesLoads)
{
    // Silence packs tighter than any response: the bound for compressed files
    // must still let it through.
    juce::AudioBuffer<float> silence (1, 12 * 48000);
    silence.clear();
    const auto f = write ("quiet.flac", silence, 48000.0, testing_support::AudioFileKind::flac);
    EXPECT_LT (f.getSize(), 4000);
    EXPECT_EQ (load (0, f), "quiet  12.0 s  MONO");
}

TEST_F (IrLoad, WavWithMetadataChunksLoads)
{
    const auto f = folder.file ("Tagged.wav");
    auto metadata = juce::WavAudioFormat::createBWAVMetadata ("A hall", "someone", "ref", juce::Time(), 0, {});
    metadata.set (juce::WavAudioFormat::riffInfoComment, "measured at noon");
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (f), 48000.0, 2, 24, metadata, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (testing_support::distinctSamples (2, 4800), 0, 4800));
    writer.reset();

    EXPECT_EQ (load (0, f), "Tagged  0.1 s  ST");
}

TEST_F (IrLoad, Rf64WithItsTrueSizesLoadsEveryFrame)
{
    const auto bytes = rf64 (2, 4800);
    const auto f = folder.file ("long form.wav");
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_EQ (load (0, f), "long form  0.1 s  ST");
    const auto decoded = Access::cachedSamples (p, f);
    ASSERT_EQ (decoded.getNumSamples(), 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; i += 479)
            ASSERT_EQ (decoded.getSample (ch, i), (float) (i + 1) / 32768.0f) << "channel " << ch << ", frame " << i;
}

// ---- files cut short, or never given their length ---------------------------------

namespace
{
const int writtenFrames = 4800;

const juce::AudioBuffer<float>& writtenSamples()
{
    static const auto samples = testing_support::distinctSamples (2, writtenFrames);
    return samples;
}

/** The written samples as the framework's writer lays them out. */
Bytes writtenBy (juce::AudioFormat&& format, int bits)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 2, bits, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (writtenSamples(), 0, writtenFrames);
    }
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes cutShort (Bytes bytes, size_t bytesLost)
{
    bytes.resize (bytes.size() - bytesLost);
    return bytes;
}

Bytes interleavedFloats (int frames)
{
    ByteWriter w;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v = writtenSamples().getSample (ch, i);
            uint32_t bits = 0;
            std::memcpy (&bits, &v, sizeof (bits));
            w.le32 (bits);
        }
    return w.bytes;
}

Bytes streamedWithUnknownSizes()
{
    // A writer that could not seek back leaves both sizes at 0xFFFFFFFF; this
    // one stopped three bytes into a frame.
    auto samples = interleavedFloats (writtenFrames);
    samples.resize (samples.size() + 3);
    auto bytes = riff ({ wavFormatChunk (2, 48000, 32, 3), chunk ("data", 0xFFFFFFFF, 0, samples) });
    for (int i = 4; i < 8; ++i)
        bytes[(size_t) i] = 0xFF;
    return bytes;
}

Bytes cutMidDataThenMetadata()
{
    // Cut after 1000 of 4800 frames, and a tagger appended its LIST chunk to
    // what was left: the reader takes its bytes for two more frames, and never
    // sees the 2 GB it claims.
    ByteWriter info;
    info.tag ("INFO");
    auto bytes = riff ({ wavFormatChunk (2, 48000, 32, 3), chunk ("data", writtenFrames * 8, 0, interleavedFloats (1000)) });
    ByteWriter list;
    list.tag ("LIST").le32 (0x7FFFFFF0).append (info.bytes).zeros (4);
    bytes.insert (bytes.end(), list.bytes.begin(), list.bytes.end());
    const auto riffSize = (uint32_t) (bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[(size_t) (4 + i)] = (uint8_t) (riffSize >> (8 * i));
    return bytes;
}

Bytes aiffWithUnknownSizes()
{
    // The FORM and SSND sizes left at the largest the reader takes as a size:
    // the reader walks on past the sound data to the file's end, and stops there.
    auto bytes = writtenBy (juce::AiffAudioFormat(), 24);
    const Bytes ssnd { 'S', 'S', 'N', 'D' };
    const auto at = (size_t) (std::search (bytes.begin(), bytes.end(), ssnd.begin(), ssnd.end()) - bytes.begin());
    for (size_t sizeField : { (size_t) 4, at + 4 })
        for (size_t i = 0; i < 4; ++i)
            bytes[sizeField + i] = i == 0 ? 0x7F : 0xF0;
    return bytes;
}

struct CutShortCase
{
    const char* fileName;
    Bytes (*bytes)();
    int framesThere;     // what the loader reads
    int framesAsWritten; // how many of them are the written samples
    const char* status;
};

std::ostream& operator<< (std::ostream& os, const CutShortCase& c) { return os << c.fileName; }

const CutShortCase cutShortFiles[] = {
    // 2000 frames and three bytes of the next lost: the partial frame is not read.
    { "cut_mid_data.wav", [] { return cutShort (writtenBy (juce::WavAudioFormat(), 32), 2000 * 8 + 3); }, 2799, 2799, "0.1 s" },
    { "unknown_sizes_streamed.wav", streamedWithUnknownSizes, writtenFrames, writtenFrames, "0.1 s" },
    { "cut_mid_ssnd.aif", [] { return cutShort (writtenBy (juce::AiffAudioFormat(), 24), 1000 * 6 + 2); }, 3799, 3799, "0.1 s" },
    { "unknown_sizes_streamed.aif", aiffWithUnknownSizes, writtenFrames, writtenFrames, "0.1 s" },
    { "cut_mid_data_then_metadata.wav", cutMidDataThenMetadata, 1002, 1000, "0.0 s" },
    // Nothing after the header: an empty file.
    { "cut_after_header.wav", [] { return wav (2, 48000, 32, writtenFrames * 8, 0, 3); }, 0, 0, "0.0 s" },
};
} // namespace

class IrCutShortFiles : public IrLoad, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P (IrCutShortFiles, LoadTheFramesThatAreThere)
{
    const auto& c = GetParam();
    const auto bytes = c.bytes();
    const auto f = folder.file (c.fileName);
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_EQ (load (0, f), f.getFileNameWithoutExtension() + "  " + c.status + "  ST");
    EXPECT_TRUE (ready (0));

    const auto decoded = Access::cachedSamples (p, f);
    ASSERT_EQ (decoded.getNumChannels(), 2);
    ASSERT_EQ (decoded.getNumSamples(), c.framesThere);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < c.framesAsWritten; ++i)
            ASSERT_EQ (decoded.getSample (ch, i), writtenSamples().getSample (ch, i)) << "channel " << ch << ", frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Files, IrCutShortFiles, ::testing::ValuesIn (cutShortFiles),
    [] (const auto& info) { return juce::String (info.param.fileName).replaceCharacter ('.', '_').toStdString(); });

// ---- the claims, reader by reader ------------------------------------------------

namespace
{
/** A reader that claims whatever a test says; it is never read. */
struct ClaimingReader : juce::AudioFormatReader
{
    ClaimingReader (const juce::String& format, juce::uint32 channels, juce::uint32 bits, juce::int64 frames)
        : juce::AudioFormatReader (nullptr, format)
    {
        numChannels = channels;
        bitsPerSample = bits;
        lengthInSamples = frames;
        sampleRate = 48000.0;
    }
    bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
};

struct ClaimCase
{
    const char* name;
    bool compressed;
    juce::uint32 channels, bits;
    juce::int64 frames, fileBytes;
    bool fits;
    juce::int64 framesRead;  // by a loader that believes the claims
};

std::ostream& operator<< (std::ostream& os, const ClaimCase& c) { return os << c.name; }
} // namespace

class IrFileClaims : public ::testing::TestWithParam<ClaimCase> {};

TEST_P (IrFileClaims, FitTheFileOrAreRefused)
{
    const auto& c = GetParam();
    const auto format = c.compressed ? juce::FlacAudioFormat().getFormatName() : juce::WavAudioFormat().getFormatName();
    const ClaimingReader reader (format, c.channels, c.bits, c.frames);
    EXPECT_EQ (aur::readerClaimsFit (reader, c.fileBytes), c.fits);
    if (c.fits)
        EXPECT_EQ (aur::framesTheFileCanHold (reader, c.fileBytes), c.framesRead);
}

INSTANTIATE_TEST_SUITE_P (Readers, IrFileClaims, ::testing::Values (
    ClaimCase { "pcm_exactly_full", false, 2, 16, 1000, 4000, true, 1000 },
    ClaimCase { "pcm_fewer_than_the_bytes_hold", false, 2, 16, 999, 4000, true, 999 },
    // A file cut short or streamed claims more than its bytes: read what they hold.
    ClaimCase { "pcm_one_frame_too_many", false, 2, 16, 1001, 4000, true, 1000 },
    ClaimCase { "pcm_unknown_length", false, 2, 16, 0xFFFFFFFF / 4, 4003, true, 1000 },
    ClaimCase { "pcm_bytes_for_no_frame", false, 2, 16, 1000, 3, true, 0 },
    ClaimCase { "pcm_24_bit", false, 4, 24, 1000, 12000, true, 1000 },
    ClaimCase { "pcm_widest", false, 64, 8, 10, 640, true, 10 },
    ClaimCase { "pcm_one_channel_too_many", false, 65, 8, 10, 650, false, 0 },
    ClaimCase { "pcm_signed_short_channels", false, 4294941760u, 16, 0, 44, false, 0 },
    ClaimCase { "pcm_no_channels", false, 0, 16, 0, 44, false, 0 },
    ClaimCase { "pcm_12_bit", false, 1, 12, 10, 100, false, 0 },
    ClaimCase { "pcm_64_bit", false, 1, 64, 10, 100, false, 0 },
    ClaimCase { "pcm_negative_length", false, 1, 16, -5, 100, true, 0 },
    ClaimCase { "compressed_at_the_bound", true, 2, 16, 1000 * aur::irMaxFramesPerCompressedByte, 1000, true,
                1000 * aur::irMaxFramesPerCompressedByte },
    ClaimCase { "compressed_past_the_bound", true, 2, 16, 1000 * aur::irMaxFramesPerCompressedByte + 1, 1000, false, 0 },
    ClaimCase { "compressed_33_bit", true, 2, 33, 10, 1000, false, 0 },
    ClaimCase { "empty_file", true, 2, 16, 0, 0, false, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---- the chunk walk -----------------------------------------------------------------

TEST (IrChunkLayout, MetadataTheReaderExpandsIsRefusedPastAMegabyte)
{
    // Inside the file, but a cue chunk this size becomes six strings per 24 bytes.
    auto check = [] (size_t cueBytes)
    {
        const auto bytes = riff ({ wavFormatChunk (1, 48000, 16), chunk ("cue ", (uint32_t) cueBytes, cueBytes),
                                   chunk ("data", 64, 64) });
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        return aur::walkChunkLayout (in).sound;
    };
    EXPECT_TRUE (check (1 << 20));
    EXPECT_FALSE (check ((1 << 20) + 2));

    // Chunks the reader skips may be as large as the file holds.
    const auto bytes = riff ({ wavFormatChunk (1, 48000, 16), chunk ("junk", 3 << 20, 3 << 20), chunk ("data", 64, 64) });
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    EXPECT_TRUE (aur::walkChunkLayout (in).sound);
}

// ---- the metered stream ----------------------------------------------------------

class IrMeteredStream : public ::testing::Test
{
protected:
    testing_support::TempFolder folder;
    juce::File file = folder.file ("bytes.bin");
    char buffer[64] = {};

    void SetUp() override
    {
        juce::MemoryBlock data (1000, true);
        ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    }

    static aur::MeteredFileStream::Budget budget (juce::int64 bytes, juce::int64 calls, int ms = 60000)
    {
        return { bytes, calls, std::chrono::milliseconds (ms) };
    }

    /** A spent stream gives nothing, is at its end and beyond any chunk. */
    static void expectSpent (aur::MeteredFileStream& s)
    {
        char b[8];
        EXPECT_TRUE (s.overspent());
        EXPECT_EQ (s.read (b, 8), 0);
        EXPECT_TRUE (s.isExhausted());
        EXPECT_GT (s.getPosition(), (juce::int64) 1 << 40);
        EXPECT_FALSE (s.setPosition (0));
    }
};

TEST_F (IrMeteredStream, ReadsTheFileWithinItsBudget)
{
    aur::MeteredFileStream s (file, aur::MeteredFileStream::Budget::forFileOf (file.getSize()));
    ASSERT_TRUE (s.openedOk());
    int total = 0;
    while (! s.isExhausted())
        total += s.read (buffer, (int) sizeof (buffer));
    EXPECT_EQ (total, 1000);
    EXPECT_TRUE (s.setPosition (10));
    EXPECT_EQ (s.getPosition(), 10);
    EXPECT_FALSE (s.overspent());
}

TEST_F (IrMeteredStream, StopsOnceItHasReadMoreBytesThanItsBudget)
{
    aur::MeteredFileStream s (file, budget (100, 1000));
    EXPECT_EQ (s.read (buffer, 64), 64);
    EXPECT_FALSE (s.overspent());
    EXPECT_EQ (s.read (buffer, 64), 0) << "the read that crosses the budget gives nothing";
    expectSpent (s);
}

TEST_F (IrMeteredStream, StopsADecoderThatSpinsAtTheEnd)
{
    aur::MeteredFileStream s (file, budget (1 << 20, 50));
    ASSERT_TRUE (s.setPosition (1000));
    int calls = 0;
    while (! s.overspent() && calls < 1000)
    {
        s.read (buffer, 8);
        ++calls;
    }
    EXPECT_LT (calls, 50);
    expectSpent (s);
}

TEST_F (IrMeteredStream, StopsADecoderThatOutlivesItsTime)
{
    aur::MeteredFileStream s (file, budget (1 << 20, 1000, 0));
    EXPECT_EQ (s.read (buffer, 8), 0);
    expectSpent (s);
}

TEST_F (IrMeteredStream, StopsAsSoonAsItsOwnerGivesUp)
{
    // The pool's stop reaches a reader still opening, which no slice loop sees.
    bool stopping = false;
    aur::MeteredFileStream s (file, budget (1 << 20, 1000), [&] { return stopping; });
    EXPECT_EQ (s.read (buffer, 8), 8);
    stopping = true;
    EXPECT_EQ (s.read (buffer, 8), 0);
    expectSpent (s);
}

TEST (IrFileBudget, GrowsWithTheFile)
{
    const auto small = aur::MeteredFileStream::Budget::forFileOf (1000);
    const auto large = aur::MeteredFileStream::Budget::forFileOf (100'000'000);
    EXPECT_GE (small.bytes, 3 * 1000);
    EXPECT_GE (large.bytes, 3 * (juce::int64) 100'000'000);
    EXPECT_GE (large.calls, 100'000'000 / 16);
    EXPECT_GE (large.time, std::chrono::seconds (100));
}
