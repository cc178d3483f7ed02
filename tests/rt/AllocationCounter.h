#pragma once

namespace rtcheck
{
struct Counts
{
    long allocations = 0; // operator new/delete, malloc, calloc, realloc, free
    long locks = 0;       // pthread_mutex_lock (CriticalSection, std::mutex)
};

/** Starts counting on the calling thread only; other threads are never counted. */
void beginWatch();
Counts endWatch();
} // namespace rtcheck
