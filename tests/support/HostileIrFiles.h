#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

/** Impulse-response files written byte by byte, so a header can say what the
    framework's writers would never write: more channels than a format has, more
    frames than the file holds, chunks that run past the end of the file. */
namespace testing_support::hostile
{
using Bytes = std::vector<uint8_t>;

struct ByteWriter
{
    Bytes bytes;

    ByteWriter& tag (const char* fourChars)
    {
        bytes.insert (bytes.end(), fourChars, fourChars + 4);
        return *this;
    }
    ByteWriter& le16 (uint32_t v) { return put (v, 2, false); }
    ByteWriter& le32 (uint32_t v) { return put (v, 4, false); }
    ByteWriter& be16 (uint32_t v) { return put (v, 2, true); }
    ByteWriter& be32 (uint32_t v) { return put (v, 4, true); }
    ByteWriter& zeros (size_t n)
    {
        bytes.insert (bytes.end(), n, 0);
        return *this;
    }
    ByteWriter& append (const Bytes& b)
    {
        bytes.insert (bytes.end(), b.begin(), b.end());
        return *this;
    }

    ByteWriter& put (uint32_t v, int n, bool bigEndian)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back ((uint8_t) (v >> (8 * (bigEndian ? n - 1 - i : i))));
        return *this;
    }
};

/** The "fmt " chunk of a plain WAV: format 1 (PCM) or 3 (float). */
inline Bytes wavFormatChunk (uint32_t channels, uint32_t rate, uint32_t bits, uint32_t format = 1)
{
    ByteWriter w;
    const uint32_t frameBytes = channels * bits / 8;
    w.tag ("fmt ").le32 (16).le16 (format).le16 (channels).le32 (rate).le32 (rate * frameBytes)
        .le16 (frameBytes).le16 (bits);
    return w.bytes;
}

/** RIFF/WAVE around the given chunks; the RIFF size is what the chunks take. */
inline Bytes riff (const std::vector<Bytes>& chunks)
{
    ByteWriter body;
    body.tag ("WAVE");
    for (const auto& c : chunks)
        body.append (c);
    ByteWriter w;
    w.tag ("RIFF").le32 ((uint32_t) body.bytes.size()).append (body.bytes);
    return w.bytes;
}

/** A chunk whose size field says `claimedBytes`, followed by `presentBytes` of zeros. */
inline Bytes chunk (const char* type, uint32_t claimedBytes, size_t presentBytes, Bytes prefix = {})
{
    ByteWriter w;
    w.tag (type).le32 (claimedBytes).append (prefix).zeros (presentBytes);
    return w.bytes;
}

/** A WAV whose data chunk claims `claimedDataBytes` and holds `presentDataBytes`. */
inline Bytes wav (uint32_t channels, uint32_t rate, uint32_t bits, uint32_t claimedDataBytes,
                  size_t presentDataBytes, uint32_t format = 1)
{
    return riff ({ wavFormatChunk (channels, rate, bits, format), chunk ("data", claimedDataBytes, presentDataBytes) });
}

/** Sizes an RF64 file's ds64 chunk gives; "as written" takes those of the
    chunks that follow. */
struct Ds64Sizes
{
    static constexpr uint64_t asWritten = ~(uint64_t) 0 - 1;
    uint64_t riff = asWritten, data = asWritten;
};

/** An RF64 WAV: the 32-bit sizes left at 0xFFFFFFFF, the true ones in ds64,
    then a format chunk and `frames` frames of 16-bit samples of the value
    (frame index + 1). */
inline Bytes rf64 (uint32_t channels, uint32_t frames, Ds64Sizes sizes = {})
{
    ByteWriter samples;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t ch = 0; ch < channels; ++ch)
            samples.le16 (i + 1);
    const auto format = wavFormatChunk (channels, 48000, 16);
    const uint64_t dataBytes = samples.bytes.size();
    const uint64_t riffBytes = 4 + (8 + 28) + format.size() + 8 + dataBytes;
    const uint64_t riffSize = sizes.riff == Ds64Sizes::asWritten ? riffBytes : sizes.riff;
    const uint64_t dataSize = sizes.data == Ds64Sizes::asWritten ? dataBytes : sizes.data;

    ByteWriter w;
    w.tag ("RF64").le32 (0xFFFFFFFF).tag ("WAVE")
        .tag ("ds64").le32 (28).le32 ((uint32_t) riffSize).le32 ((uint32_t) (riffSize >> 32))
        .le32 ((uint32_t) dataSize).le32 ((uint32_t) (dataSize >> 32)).le32 (frames).le32 (0).le32 (0)
        .append (format).tag ("data").le32 (0xFFFFFFFF).append (samples.bytes);
    return w.bytes;
}

/** An AIFF: COMM with the given channels, frames and sample size, then SSND. */
inline Bytes aiff (uint32_t channels, uint32_t frames, uint32_t bits, uint32_t rate,
                   uint32_t claimedSoundBytes, size_t presentSoundBytes)
{
    // The rate as an 80-bit extended float: exponent, then a 64-bit mantissa with its top bit set.
    int exponent = 0;
    while ((rate >> (exponent + 1)) != 0)
        ++exponent;
    const uint64_t mantissa = (uint64_t) rate << (63 - exponent);

    ByteWriter comm;
    comm.tag ("COMM").be32 (18).be16 (channels).be32 (frames).be16 (bits).be16 (16383u + (uint32_t) exponent)
        .be32 ((uint32_t) (mantissa >> 32)).be32 ((uint32_t) mantissa);

    ByteWriter ssnd;
    ssnd.tag ("SSND").be32 (claimedSoundBytes).be32 (0).be32 (0).zeros (presentSoundBytes);

    ByteWriter w;
    w.tag ("FORM").be32 ((uint32_t) (4 + comm.bytes.size() + ssnd.bytes.size())).tag ("AIFF")
        .append (comm.bytes).append (ssnd.bytes);
    return w.bytes;
}

/** Writes FLAC bit by bit: frame headers, subframes and the two checksums. */
class FlacWriter
{
public:
    struct StreamInfo
    {
        uint32_t minBlock = 4096, maxBlock = 4096, rate = 48000, channels = 1, bits = 16;
        uint64_t totalSamples = 0;
    };

    explicit FlacWriter (const StreamInfo& info) : si (info)
    {
        bits (0x664C6143, 32);  // "fLaC"
        bits (1, 1);            // last metadata block
        bits (0, 7);            // STREAMINFO
        bits (34, 24);
        bits (si.minBlock, 16);
        bits (si.maxBlock, 16);
        bits (0, 24);
        bits (0, 24);
        bits (si.rate, 20);
        bits (si.channels - 1, 3);
        bits (si.bits - 1, 5);
        bits ((uint32_t) (si.totalSamples >> 32), 4);
        bits ((uint32_t) si.totalSamples, 32);
        for (int i = 0; i < 4; ++i)
            bits (0, 32);  // no MD5
    }

    /** One frame of `blockSize` samples per channel, every channel one constant value. */
    void constantFrame (uint32_t blockSize, uint32_t value = 0, int number = -1)
    {
        const size_t start = out.size();
        bits (0xFFF8, 16);                 // sync, fixed block size
        bits (7, 4);                       // block size: 16 bits at the end of the header
        bits (0, 4);                       // rate: from STREAMINFO
        bits (si.channels - 1, 4);         // independent channels
        bits (0, 3);                       // sample size: from STREAMINFO
        bits (0, 1);
        codedNumber (number >= 0 ? (uint32_t) number : frameNumber);
        ++frameNumber;
        bits (blockSize - 1, 16);
        bits (crc8 (start), 8);
        for (uint32_t ch = 0; ch < si.channels; ++ch)
        {
            bits (0, 1);       // padding
            bits (0, 6);       // CONSTANT
            bits (0, 1);       // no wasted bits
            bits (value, (int) si.bits);
        }
        alignToByte();
        bits (crc16 (start), 16);
    }

    void rawBytes (const Bytes& b)
    {
        for (auto v : b)
            bits (v, 8);
    }

    const Bytes& bytes() const { return out; }

private:
    void bits (uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
        {
            if (bitCount == 0)
                out.push_back (0);
            out.back() |= (uint8_t) (((value >> i) & 1u) << (7 - bitCount));
            bitCount = (bitCount + 1) & 7;
        }
    }

    void alignToByte()
    {
        if (bitCount != 0)
            bits (0, 8 - bitCount);
    }

    void codedNumber (uint32_t n)
    {
        if (n < 0x80)
        {
            bits (n, 8);
        }
        else if (n < 0x800)
        {
            bits (0xC0 | (n >> 6), 8);
            bits (0x80 | (n & 0x3F), 8);
        }
        else
        {
            bits (0xE0 | (n >> 12), 8);
            bits (0x80 | ((n >> 6) & 0x3F), 8);
            bits (0x80 | (n & 0x3F), 8);
        }
    }

    uint32_t crc8 (size_t from) const
    {
        uint32_t crc = 0;
        for (size_t i = from; i < out.size(); ++i)
        {
            crc ^= out[i];
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
        }
        return crc;
    }

    uint32_t crc16 (size_t from) const
    {
        uint32_t crc = 0;
        for (size_t i = from; i < out.size(); ++i)
        {
            crc ^= (uint32_t) out[i] << 8;
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
        }
        return crc;
    }

    StreamInfo si;
    Bytes out;
    int bitCount = 0;
    uint32_t frameNumber = 0;
};

/** Files a path can name that are not regular files, made at `at`: a reader
    that opens one waits for a writer (a FIFO), reads without end (a device),
    or cannot read at all. Each gives whether it was made. */
namespace special
{
inline bool fifo (const juce::File& at) { return ::mkfifo (at.getFullPathName().toRawUTF8(), 0600) == 0; }

inline bool linkTo (const juce::File& at, const juce::File& target)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}

inline bool linkToFifo (const juce::File& at)
{
    const auto target = at.getSiblingFile ("pipe-behind-" + at.getFileName());
    return fifo (target) && linkTo (at, target);
}

inline bool linkToZeroDevice (const juce::File& at) { return linkTo (at, juce::File ("/dev/zero")); }
inline bool linkToNullDevice (const juce::File& at) { return linkTo (at, juce::File ("/dev/null")); }
inline bool directory (const juce::File& at) { return at.createDirectory().wasOk() && at.isDirectory(); }

/** A unix socket bound at the path; nothing listens once it is closed, but
    the socket file stays. */
inline bool socket (const juce::File& at)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = at.getFullPathName().toStdString();
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}
} // namespace special
} // namespace testing_support::hostile
