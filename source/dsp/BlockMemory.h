#pragma once

#include <cstddef>

namespace aur
{

/** Memory for the large arrays of an impulse response (decoded files, shaped
    copies, partition spectra), owned by one object.

    A block of mappingThreshold bytes or more is an anonymous mapping of its
    own, so freeing it gives its pages straight back to the system, whichever
    thread frees it. From the general allocator such a block would stay with
    the process: a block freed on another thread than the one that allocated
    it goes back to the allocating thread's arena, and once a large block has
    been freed the allocator raises the size above which it maps, so the next
    ones come from the arenas too. Smaller blocks come from the general
    allocator. Neither path changes the allocator's settings: they belong to
    the host.

    Every block is on an `alignment` boundary. A mapped block is always zero
    and its pages are in place when the constructor returns (touched, so no
    first-touch page fault can reach the audio thread later); a small block is
    zeroed when asked.

    Allocates and frees: never on the audio thread. */
class BlockMemory
{
public:
    static constexpr std::size_t alignment = 64;
    static constexpr std::size_t mappingThreshold = std::size_t (1) << 20;

    BlockMemory() noexcept = default;
    /** At least `bytes`; throws std::bad_alloc when the system has none. */
    explicit BlockMemory (std::size_t bytes, bool zero = true);
    ~BlockMemory();

    BlockMemory (BlockMemory&& other) noexcept;
    BlockMemory& operator= (BlockMemory&& other) noexcept;
    BlockMemory (const BlockMemory&) = delete;
    BlockMemory& operator= (const BlockMemory&) = delete;

    void* get() const noexcept { return data; }
    std::size_t size() const noexcept { return bytes; }
    /** Whether the block is a mapping of its own. */
    bool isMapped() const noexcept { return mappedBytes > 0; }

private:
    void release() noexcept;

    void* data = nullptr;
    std::size_t bytes = 0;
    std::size_t mappedBytes = 0;  // the whole pages of a mapping; 0 for the general allocator's
};

} // namespace aur
