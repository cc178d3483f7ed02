#pragma once

#include "IrDelivery.h"
#include "IrLoadGate.h"
#include "IrShaping.h"
#include "ResponseBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>

class IrLoadJob;
struct IrLibraryTestAccess;

namespace aur
{

/** Where the factory responses are installed (the menu lists it). */
juce::File factoryIrFolder();

/** The last load queued for an engine. */
struct IrRequest
{
    juce::String path;
    IrShape shape;
};

/** The impulse responses of both engines: the file chosen for each, the loads
    that read, cache and shape them on one worker thread, and the status text of
    each engine. Finished responses go to an IrDelivery; the library knows
    nothing of who owns the engines or of their parameters.

    Threads: paths and status texts from any thread; the processing rate and
    forgetting the requests from any thread (they only touch atomics, so the
    audio thread's preparation may call them); tick() on the one thread that
    owns the requests (the message thread's timer); loads on the worker. */
class IrLibrary
{
public:
    static constexpr int numEngines = 2;

    /** What the timer wants of an engine: whether its machine convolves, and
        the shape its knobs ask for. */
    struct Wanted
    {
        bool impulse = false;
        IrShape shape;
    };

    /** `delivery` must stay usable until close() has returned. */
    explicit IrLibrary (IrDelivery& delivery);
    /** Closes the library, if close() has not. */
    ~IrLibrary();

    /** The full path chosen for `engine`; empty for none, and for an engine
        index other than 0 or 1 (which writes nothing). Any thread. */
    juce::String getPath (int engine) const;
    void setPath (int engine, const juce::String& fullPath);

    /** The engine's one-line status; empty for an index other than 0 or 1. Any thread. */
    juce::String getStatus (int engine) const;

    /** The rate responses are built for. A change forgets the requests, so every
        IMPULSE engine reloads (from the cache) at the next tick. Any thread. */
    void setProcessingRate (double rate);

    /** The next tick forgets the queued requests and so reloads every IMPULSE
        engine, even one whose path did not change. Any thread: only a flag crosses. */
    void forgetRequests();

    /** One timer step: for engine 1 and then engine 2, an IMPULSE engine whose
        path or shape differs from its last queued request gets a load queued.
        At most one load is queued or running at a time, so engine 2 waits for
        engine 1's load to finish. An IMPULSE engine with no file chosen shows
        "nessuna IR: scegline una". Other engines are left as they are. */
    void tick (const std::array<Wanted, numEngines>& wanted);

    /** Asks a running load to stop and waits for it at most loaderDrainTimeoutMs,
        then shuts the gate: a load that outlasted the wait touches neither the
        library nor the delivery again. Message thread; a second call does nothing. */
    void close();

    /** The longest close() waits for a running load. */
    static constexpr int loaderDrainTimeoutMs = 4000;

private:
    friend class ::IrLoadJob;
    friend struct ::IrLibraryTestAccess;

    IrDelivery& delivery;
    // The format manager comes before the pool: a load reads files through it
    // outside the gate, so it must outlive the pool's thread.
    juce::AudioFormatManager formatManager;
    juce::ThreadPool loaderPool { 1 };
    juce::CriticalSection irCacheLock;
    /** Decoded files and their rates. The samples are a ResponseBuffer, an
        AudioBuffer whose memory goes back to the system when an entry goes. */
    std::map<juce::String, std::pair<ResponseBuffer, double>> irCache;
    std::atomic<bool> irLoading { false };
    /** Raised by forgetRequests() and a new rate, consumed by tick(). */
    std::atomic<bool> irRequestsReset { false };
    /** Set by preparation, read by load jobs. */
    std::atomic<double> irProcessingRate { 48000.0 };
    /** Shared with load jobs; closed by close(). */
    std::shared_ptr<IrLoadGate> irGate { std::make_shared<IrLoadGate> (*this) };
    /** tick()'s own: the last load queued per engine. */
    std::array<IrRequest, numEngines> irRequest;
    /** Guards irPath and irStatus. */
    mutable juce::CriticalSection irLock;
    juce::String irPath[numEngines];
    juce::String irStatus[numEngines];
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE (IrLibrary)
};

} // namespace aur
