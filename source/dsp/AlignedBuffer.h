#pragma once

#include "BlockMemory.h"

#include <cstddef>
#include <cstring>

namespace aur
{

/** A zeroed float array on a 64-byte boundary: FFTW executes a plan on other
    arrays only when they share the planned arrays' alignment, and every array
    the convolution hands it comes from here. Large arrays (the partition
    spectra of a long response) are mappings of their own, so they go back to
    the system when freed (see BlockMemory). Allocated and freed off the audio
    thread only. */
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t count) { allocate (count); }

    /** `zero` false: for an array its owner writes whole before any use (off
        the audio thread). Otherwise every page is touched here, by the zeroing
        or the mapping, which keeps first-touch page faults off the audio thread. */
    void allocate (std::size_t count, bool zero = true)
    {
        memory = BlockMemory (count * sizeof (float), zero);
        size = count;
    }

    void clear() noexcept
    {
        if (size > 0)
            std::memset (memory.get(), 0, size * sizeof (float));
    }

    float* get() const noexcept { return static_cast<float*> (memory.get()); }
    std::size_t count() const noexcept { return size; }

    static constexpr std::size_t alignment = BlockMemory::alignment;

private:
    BlockMemory memory;
    std::size_t size = 0;
};

} // namespace aur
