#include "ResidentMemory.h"
#include "dsp/AlignedBuffer.h"
#include "dsp/BlockMemory.h"
#include "dsp/DelayLine.h"
#include "ir/ResponseBuffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr std::size_t megabyte = std::size_t (1) << 20;

std::size_t pageSize() { return (std::size_t) sysconf (_SC_PAGESIZE); }

using testing_support::residentBytes;

/** Pages of [p, p + bytes) that are resident; -1 when part of the range is not mapped. */
long residentPages (const void* p, std::size_t bytes)
{
    const auto page = pageSize();
    const auto start = reinterpret_cast<std::uintptr_t> (p) / page * page;
    const auto length = reinterpret_cast<std::uintptr_t> (p) + bytes - start;
    std::vector<unsigned char> flags ((length + page - 1) / page);
    if (mincore (reinterpret_cast<void*> (start), length, flags.data()) != 0)
        return errno == ENOMEM ? -1 : -2;
    long n = 0;
    for (auto f : flags)
        n += f & 1;
    return n;
}

bool allZero (const void* p, std::size_t bytes)
{
    const auto* b = static_cast<const unsigned char*> (p);
    for (std::size_t i = 0; i < bytes; ++i)
        if (b[i] != 0)
            return false;
    return true;
}
} // namespace

// Every size: aligned, zeroed (even where the general allocator hands back a
// block it had just been given dirty), writable to its end, and mapped of its
// own exactly from the threshold on.
TEST (BlockMemory, BlocksOfEverySizeComeBackAlignedAndZeroed)
{
    const std::size_t sizes[] = { 0, 1, 63, 4096, aur::BlockMemory::mappingThreshold - 64,
                                  aur::BlockMemory::mappingThreshold, 9 * megabyte + 4, 64 * megabyte };
    for (const auto bytes : sizes)
    {
        SCOPED_TRACE (bytes);
        {
            aur::BlockMemory dirty (bytes, false);
            std::memset (dirty.get(), 0xab, dirty.size());
        }
        aur::BlockMemory block (bytes);
        ASSERT_NE (block.get(), nullptr);
        EXPECT_GE (block.size(), bytes);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block.get()) % aur::BlockMemory::alignment, 0u);
        EXPECT_EQ (block.isMapped(), bytes >= aur::BlockMemory::mappingThreshold);
        EXPECT_TRUE (allZero (block.get(), block.size()));
        std::memset (block.get(), 0x5a, block.size());
        EXPECT_EQ (static_cast<unsigned char*> (block.get())[block.size() - 1], 0x5a);
    }
}

// The fault the soak found: once the general allocator has freed one large
// mapping, it serves the next large blocks from its arenas and keeps them
// after they are freed. A block of ours is resident as soon as it is made (so
// the audio thread never faults its pages in) and leaves the process when it
// is freed.
TEST (BlockMemory, FreedLargeBlocksLeaveTheProcess)
{
    // What the process looks like after the first decoded file was freed.
    void* earlier = std::malloc (30 * megabyte);
    ASSERT_NE (earlier, nullptr);
    std::memset (earlier, 1, 30 * megabyte);
    std::free (earlier);

    for (const auto bytes : { 24 * megabyte, 64 * megabyte })
    {
        SCOPED_TRACE (bytes);
        const auto pages = (long) (bytes / pageSize());
        const auto before = residentBytes();
        auto block = std::make_unique<aur::BlockMemory> (bytes, false);
        const void* at = block->get();
        const auto made = residentBytes();
        EXPECT_EQ (residentPages (at, bytes), pages);
        EXPECT_GE (made, before + bytes * 3 / 4);

        block.reset();
        const auto freed = residentBytes();
        EXPECT_EQ (residentPages (at, bytes), -1) << "the block's pages are still mapped";
        EXPECT_GE (made, freed + bytes * 3 / 4) << "resident memory fell by " << (made - std::min (made, freed)) / megabyte << " MB";
    }
}

TEST (BlockMemory, MovingHandsTheMemoryOverAndFreesWhatItReplaces)
{
    aur::BlockMemory a (4 * megabyte), b (2 * megabyte), small (100);
    const void* aAt = a.get();
    const void* bAt = b.get();
    b = std::move (a);
    EXPECT_EQ (b.get(), aAt);
    EXPECT_EQ (a.get(), nullptr);
    EXPECT_EQ (residentPages (bAt, 2 * megabyte), -1);

    aur::BlockMemory c (std::move (b));
    EXPECT_EQ (c.get(), aAt);
    EXPECT_EQ (b.get(), nullptr);
    EXPECT_TRUE (c.isMapped());
    c = std::move (small);
    EXPECT_FALSE (c.isMapped());
    EXPECT_EQ (residentPages (aAt, 4 * megabyte), -1);
}

// The loader's sample buffers: silent channels on aligned boundaries, in a
// block of their own when large, and still valid after a move (the cache
// moves every decoded file into place).
TEST (ResponseBuffer, ChannelsAreSilentAlignedAndSurviveAMove)
{
    struct Case
    {
        int channels, samples;
        bool mapped;
    };
    const Case cases[] = { { 1, 0, false }, { 1, 64, false }, { 3, 1001, false }, { 4, 12 * 48000, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " x " << c.samples);
        aur::ResponseBuffer b (c.channels, c.samples);
        ASSERT_EQ (b.getNumChannels(), c.channels);
        ASSERT_EQ (b.getNumSamples(), c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b.getReadPointer (ch)) % aur::BlockMemory::alignment, 0u);
            EXPECT_TRUE (allZero (b.getReadPointer (ch), (std::size_t) c.samples * sizeof (float)));
            if (c.samples > 0)
                b.setSample (ch, c.samples - 1, (float) (ch + 1));
        }
        const float* first = b.getReadPointer (0);

        aur::ResponseBuffer moved (std::move (b));
        aur::ResponseBuffer assigned;
        assigned = std::move (moved);
        EXPECT_EQ (assigned.getNumChannels(), c.channels);
        EXPECT_EQ (assigned.getReadPointer (0), first);
        if (c.samples > 0)
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ (assigned.getSample (ch, c.samples - 1), (float) (ch + 1));
        const auto bytes = (std::size_t) c.channels * (std::size_t) c.samples * sizeof (float);
        assigned = {};
        if (c.mapped)
            EXPECT_EQ (residentPages (first, bytes), -1) << "a large buffer's samples stay mapped";
    }
}

// The convolution's arrays, resized while loads replace each other: the old
// array goes, the new one is zeroed and aligned.
TEST (AlignedBuffer, ReallocationFreesTheOldArrayAndZeroesTheNew)
{
    aur::AlignedBuffer buffer (3 * megabyte / sizeof (float));
    const float* old = buffer.get();
    std::memset (buffer.get(), 0x7f, 3 * megabyte);
    buffer.allocate (5 * megabyte / sizeof (float));
    EXPECT_EQ (residentPages (old, 3 * megabyte), -1);
    EXPECT_EQ (buffer.count(), 5 * megabyte / sizeof (float));
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.get()) % aur::AlignedBuffer::alignment, 0u);
    EXPECT_TRUE (allZero (buffer.get(), 5 * megabyte));
}

// A pre-delay line at 96 kHz is 1 MB; preparing again for a higher rate
// replaces the line, and the old samples must not stay behind in an arena.
TEST (DelayLine, ReallocationGivesTheOldSamplesBack)
{
    aur::DelayLine line;
    line.allocate (76816);
    ASSERT_EQ (line.buffer.size(), 131072u);
    const float* old = line.buffer.data();
    std::fill (line.buffer.begin(), line.buffer.end(), 1.0f);
    line.allocate (153616);
    EXPECT_EQ (residentPages (old, 131072 * sizeof (float)), -1);
    EXPECT_EQ (line.buffer.size(), 262144u);
    EXPECT_TRUE (allZero (line.buffer.data(), line.buffer.size() * sizeof (float)));
}
