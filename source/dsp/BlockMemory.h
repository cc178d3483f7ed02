#pragma once

#include <cstddef>
#include <new>

namespace aur
{

/** Memory for the arrays that impulse responses and delay lines live in
    (decoded files, shaped copies, partition spectra, convolution and delay
    buffers).

    A block of mappingThreshold bytes or more is an anonymous mapping of its
    own, so freeing it gives its pages straight back to the system, whichever
    thread frees it. The general allocator would keep them: a block goes back
    to the arena of the thread that allocated it (each loader thread has its
    own), once a large block has been freed the allocator serves the next
    large ones from its arenas too, and an arena gives nothing back while
    less than its trim threshold is free at its top (twice the largest block
    freed so far, up to 64 MB). Smaller blocks come from the general
    allocator. Neither path changes the allocator's settings: they belong to
    the host.

    Every block is on an `alignment` boundary. A mapped block is always zero
    and its pages are in place when it is returned (touched, so no first-touch
    page fault can reach the audio thread later); a small block is zeroed when
    asked.

    Allocates and frees: never on the audio thread. */
void* acquireBlock (std::size_t bytes, bool zero);
/** Frees a block from acquireBlock, given the same byte count. */
void releaseBlock (void* block, std::size_t bytes) noexcept;

constexpr std::size_t blockAlignment = 64;
/** 16 KB: large enough that the system calls cost nothing beside filling the
    block, small enough that what stays in the arenas is a few kilobytes per
    convolver. */
constexpr std::size_t blockMappingThreshold = std::size_t (16) << 10;

/** One block from acquireBlock, owned. */
class BlockMemory
{
public:
    static constexpr std::size_t alignment = blockAlignment;
    static constexpr std::size_t mappingThreshold = blockMappingThreshold;

    BlockMemory() noexcept = default;
    /** At least `bytes`; throws std::bad_alloc when the system has none. */
    explicit BlockMemory (std::size_t bytes, bool zero = true);
    ~BlockMemory() { release(); }

    BlockMemory (BlockMemory&& other) noexcept;
    BlockMemory& operator= (BlockMemory&& other) noexcept;
    BlockMemory (const BlockMemory&) = delete;
    BlockMemory& operator= (const BlockMemory&) = delete;

    void* get() const noexcept { return data; }
    std::size_t size() const noexcept { return bytes; }
    /** Whether the block is a mapping of its own. */
    bool isMapped() const noexcept { return bytes >= mappingThreshold; }

private:
    void release() noexcept;

    void* data = nullptr;
    std::size_t bytes = 0;
};

/** A standard allocator on acquireBlock, for containers of samples. */
template <typename T>
struct BlockAllocator
{
    using value_type = T;

    BlockAllocator() noexcept = default;
    template <typename U>
    BlockAllocator (const BlockAllocator<U>&) noexcept {}

    T* allocate (std::size_t n) { return static_cast<T*> (acquireBlock (n * sizeof (T), false)); }
    void deallocate (T* p, std::size_t n) noexcept { releaseBlock (p, n * sizeof (T)); }

    template <typename U>
    bool operator== (const BlockAllocator<U>&) const noexcept { return true; }
    template <typename U>
    bool operator!= (const BlockAllocator<U>&) const noexcept { return false; }
};

} // namespace aur
