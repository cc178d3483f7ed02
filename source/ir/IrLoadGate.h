#pragma once

#include <memory>
#include <mutex>

class AurevoProcessor;

namespace aur
{

/** The only way a load job reaches its processor.

    The processor's destructor drains the loader pool with a time limit; a job that
    outlasts it must not touch members that are already gone. The job and the
    processor share this gate: the job enters it around every access, and the
    destructor closes it, waiting for a job that is inside to leave. After that
    enter() yields nothing, and the job only finishes its own local work.
*/
class IrLoadGate
{
public:
    explicit IrLoadGate (AurevoProcessor& owner) : processor (&owner) {}

    class Pass
    {
    public:
        explicit operator bool() const noexcept { return processor != nullptr; }
        AurevoProcessor& operator*() const noexcept { return *processor; }
        AurevoProcessor* operator->() const noexcept { return processor; }

    private:
        friend class IrLoadGate;
        // Members in this order: the lock is taken before the pointer is read.
        Pass (std::mutex& m, AurevoProcessor* const& p) : hold (m), processor (p) {}
        std::unique_lock<std::mutex> hold;
        AurevoProcessor* processor;
    };

    /** Loader thread: the processor while it lives, held until the pass goes. */
    Pass enter() { return Pass (mutex, processor); }

    /** Destructor: waits for a job inside, then shuts the gate for good. */
    void close()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        processor = nullptr;
    }

private:
    std::mutex mutex;
    AurevoProcessor* processor;
};

} // namespace aur
