#include "BlockMemory.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace aur
{
namespace
{
std::size_t roundUp (std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

/** What a request of `bytes` is given: whole alignment units, never none. */
std::size_t blockBytes (std::size_t bytes) { return roundUp (bytes == 0 ? 1 : bytes, blockAlignment); }

// Fresh pages are slow to come by (about 1 us per 4 kB page where this was
// measured): a block of a few megabytes asks for huge pages where the system
// grants them on request, which takes a fault per 2 MB, and its unmapping is
// quicker too.
constexpr std::size_t hugePageBytes = std::size_t (2) << 20;

std::size_t pageSize()
{
#if defined (_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo (&info);
    return (std::size_t) info.dwPageSize;
#else
    static const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    return page;
#endif
}

/** Writes one byte of every page, so each is backed before the block is used. */
void touchPages (void* block, std::size_t length)
{
    auto* bytes = static_cast<volatile unsigned char*> (block);
    for (std::size_t at = 0; at < length; at += pageSize())
        bytes[at] = 0;
}

void* mapPages (std::size_t length)
{
#if defined (_WIN32)
    void* block = VirtualAlloc (nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block != nullptr)
        touchPages (block, length);
    return block;
#else
    void* block = mmap (nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
 #if defined (MADV_HUGEPAGE)
    if (length >= hugePageBytes)
        madvise (block, length, MADV_HUGEPAGE);
 #endif
    touchPages (block, length);
    return block;
#endif
}

void unmapPages (void* block, std::size_t length) noexcept
{
#if defined (_WIN32)
    (void) length;
    VirtualFree (block, 0, MEM_RELEASE);
#else
    munmap (block, length);
#endif
}
} // namespace

void* acquireBlock (std::size_t wanted, bool zero)
{
    const auto bytes = blockBytes (wanted);
    void* block = nullptr;
    if (bytes >= blockMappingThreshold)
    {
        block = mapPages (roundUp (bytes, pageSize()));
    }
    else
    {
#if defined (_WIN32)
        block = _aligned_malloc (bytes, blockAlignment);
#else
        block = std::aligned_alloc (blockAlignment, bytes);
#endif
        if (block != nullptr && zero)
            std::memset (block, 0, bytes);
    }
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void releaseBlock (void* block, std::size_t wanted) noexcept
{
    if (block == nullptr)
        return;
    const auto bytes = blockBytes (wanted);
    if (bytes >= blockMappingThreshold)
        unmapPages (block, roundUp (bytes, pageSize()));
    else
#if defined (_WIN32)
        _aligned_free (block);
#else
        std::free (block);
#endif
}

BlockMemory::BlockMemory (std::size_t wanted, bool zero)
    : data (acquireBlock (wanted, zero)), bytes (blockBytes (wanted))
{
}

BlockMemory::BlockMemory (BlockMemory&& other) noexcept
    : data (std::exchange (other.data, nullptr)), bytes (std::exchange (other.bytes, 0))
{
}

BlockMemory& BlockMemory::operator= (BlockMemory&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = std::exchange (other.data, nullptr);
        bytes = std::exchange (other.bytes, 0);
    }
    return *this;
}

void BlockMemory::release() noexcept
{
    releaseBlock (data, bytes);
    data = nullptr;
    bytes = 0;
}

} // namespace aur
