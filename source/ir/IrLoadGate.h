#pragma once

#include <memory>
#include <mutex>

namespace aur
{

class IrLibrary;

/** The only way a load job reaches its library, and through it the delivery.

    Closing the library drains the loader pool with a time limit; a job that
    outlasts it must not touch members that are already gone, nor a delivery
    whose engines may be gone. The job and the library share this gate: the job
    enters it around every access, and closing shuts it, waiting for a job that
    is inside to leave. After that enter() yields nothing, and the job only
    finishes its own local work.
*/
class IrLoadGate
{
public:
    explicit IrLoadGate (IrLibrary& owner) : library (&owner) {}

    class Pass
    {
    public:
        explicit operator bool() const noexcept { return library != nullptr; }
        IrLibrary& operator*() const noexcept { return *library; }
        IrLibrary* operator->() const noexcept { return library; }

    private:
        friend class IrLoadGate;
        // Members in this order: the lock is taken before the pointer is read.
        Pass (std::mutex& m, IrLibrary* const& l) : hold (m), library (l) {}
        std::unique_lock<std::mutex> hold;
        IrLibrary* library;
    };

    /** Loader thread: the library while it is open, held until the pass goes. */
    Pass enter() { return Pass (mutex, library); }

    /** Closing the library: waits for a job inside, then shuts the gate for good. */
    void close()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        library = nullptr;
    }

private:
    std::mutex mutex;
    IrLibrary* library;
};

} // namespace aur
