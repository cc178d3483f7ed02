#pragma once

#include "BlockMemory.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace aur
{

/** A zeroed float array on a 64-byte boundary: FFTW executes a plan on other
    arrays only when they share the planned arrays' alignment, and every array
    the convolution hands it comes from here. The memory is a BlockMemory, so
    the arrays of a long response go back to the system when freed; arrays that
    live and die together can share one block (allocateTogether), one mapping
    for all instead of one each, which spares the system calls. Allocated and
    freed off the audio thread only. */
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t count) { allocate (count); }

    AlignedBuffer (AlignedBuffer&&) noexcept = default;
    AlignedBuffer& operator= (AlignedBuffer&&) noexcept = default;
    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    /** `zero` false: for an array its owner writes whole before any use (off
        the audio thread). Otherwise every page is touched here, by the zeroing
        or the mapping, which keeps first-touch page faults off the audio thread. */
    void allocate (std::size_t count, bool zero = true)
    {
        memory = std::make_shared<BlockMemory> (count * sizeof (float), zero);
        data = static_cast<float*> (memory->get());
        size = count;
    }

    /** Each buffer gets its count of zeroed floats, all in one block that goes
        when the last of them does. */
    static void allocateTogether (const std::vector<std::pair<AlignedBuffer*, std::size_t>>& arrays)
    {
        constexpr std::size_t unit = alignment / sizeof (float);
        auto rounded = [] (std::size_t n) { return (n + unit - 1) / unit * unit; };
        std::size_t total = 0;
        for (const auto& a : arrays)
            total += rounded (a.second);

        auto block = std::make_shared<BlockMemory> (total * sizeof (float), true);
        auto* next = static_cast<float*> (block->get());
        for (const auto& a : arrays)
        {
            a.first->memory = block;
            a.first->data = next;
            a.first->size = a.second;
            next += rounded (a.second);
        }
    }

    void clear() noexcept
    {
        if (size > 0)
            std::memset (data, 0, size * sizeof (float));
    }

    float* get() const noexcept { return data; }
    std::size_t count() const noexcept { return size; }

    static constexpr std::size_t alignment = BlockMemory::alignment;

private:
    std::shared_ptr<BlockMemory> memory;
    float* data = nullptr;
    std::size_t size = 0;
};

} // namespace aur
