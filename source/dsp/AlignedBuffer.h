#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace aur
{

/** A zeroed float array on a 64-byte boundary: FFTW executes a plan on other
    arrays only when they share the planned arrays' alignment, and every array
    the convolution hands it comes from here. Allocated and freed off the audio
    thread only. */
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t count) { allocate (count); }

    /** `zero` false: for an array its owner writes whole before any use. */
    void allocate (std::size_t count, bool zero = true)
    {
        const std::size_t bytes = ((count * sizeof (float) + alignment - 1) / alignment) * alignment;
        data.reset (static_cast<float*> (std::aligned_alloc (alignment, bytes == 0 ? alignment : bytes)));
        if (data == nullptr)
            throw std::bad_alloc();
        // Touching every page here keeps first-touch page faults off the audio thread.
        if (zero)
            std::memset (data.get(), 0, bytes == 0 ? alignment : bytes);
        size = count;
    }

    void clear() noexcept
    {
        if (size > 0)
            std::memset (data.get(), 0, size * sizeof (float));
    }

    float* get() const noexcept { return data.get(); }
    std::size_t count() const noexcept { return size; }

    static constexpr std::size_t alignment = 64;

private:
    struct Free
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };
    std::unique_ptr<float, Free> data;
    std::size_t size = 0;
};

} // namespace aur
