#include "BlockMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>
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

std::size_t pageSize()
{
#if defined (_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo (&info);
    return (std::size_t) info.dwPageSize;
#else
    return (std::size_t) sysconf (_SC_PAGESIZE);
#endif
}

/** Writes one byte of every page, so each is backed before the block is used. */
void touchPages (void* block, std::size_t length, std::size_t page)
{
    auto* bytes = static_cast<volatile unsigned char*> (block);
    for (std::size_t at = 0; at < length; at += page)
        bytes[at] = 0;
}

void* mapPages (std::size_t length, std::size_t page)
{
#if defined (_WIN32)
    void* block = VirtualAlloc (nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block != nullptr)
        touchPages (block, length, page);
    return block;
#else
    int flags = MAP_PRIVATE | MAP_ANONYMOUS;
 #if defined (MAP_POPULATE)
    // The kernel backs every page in one go, cheaper than a fault per page.
    flags |= MAP_POPULATE;
 #endif
    void* block = mmap (nullptr, length, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (block == MAP_FAILED)
        return nullptr;
 #if ! defined (MAP_POPULATE)
    touchPages (block, length, page);
 #else
    (void) page;
 #endif
    return block;
#endif
}

void* allocateSmall (std::size_t bytes)
{
#if defined (_WIN32)
    return _aligned_malloc (bytes, BlockMemory::alignment);
#else
    return std::aligned_alloc (BlockMemory::alignment, bytes);
#endif
}

void freeSmall (void* block) noexcept
{
#if defined (_WIN32)
    _aligned_free (block);
#else
    std::free (block);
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

BlockMemory::BlockMemory (std::size_t wanted, bool zero)
    : bytes (roundUp (wanted == 0 ? alignment : wanted, alignment))
{
    if (bytes >= mappingThreshold)
    {
        const auto page = pageSize();
        const auto length = roundUp (bytes, page);
        data = mapPages (length, page);
        if (data == nullptr)
            throw std::bad_alloc();
        mappedBytes = length;
        return;
    }

    data = allocateSmall (bytes);
    if (data == nullptr)
        throw std::bad_alloc();
    if (zero)
        std::memset (data, 0, bytes);
}

BlockMemory::~BlockMemory() { release(); }

BlockMemory::BlockMemory (BlockMemory&& other) noexcept
    : data (std::exchange (other.data, nullptr)),
      bytes (std::exchange (other.bytes, 0)),
      mappedBytes (std::exchange (other.mappedBytes, 0))
{
}

BlockMemory& BlockMemory::operator= (BlockMemory&& other) noexcept
{
    if (this != &other)
    {
        release();
        data = std::exchange (other.data, nullptr);
        bytes = std::exchange (other.bytes, 0);
        mappedBytes = std::exchange (other.mappedBytes, 0);
    }
    return *this;
}

void BlockMemory::release() noexcept
{
    if (data == nullptr)
        return;
    if (mappedBytes > 0)
        unmapPages (data, mappedBytes);
    else
        freeSmall (data);
    data = nullptr;
    bytes = mappedBytes = 0;
}

} // namespace aur
