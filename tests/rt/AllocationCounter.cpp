// Replaces the global allocation functions and pthread_mutex_lock for this
// test binary, so a test can count what one thread does inside a window.

#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool watching = false;
thread_local long allocationsSeen = 0;
thread_local long locksSeen = 0;

void noteAllocation()
{
    if (watching)
        ++allocationsSeen;
}
} // namespace

namespace rtcheck
{
void beginWatch()
{
    allocationsSeen = 0;
    locksSeen = 0;
    watching = true;
}

Counts endWatch()
{
    watching = false;
    return { allocationsSeen, locksSeen };
}
} // namespace rtcheck

// The C allocator beneath; operator new and delete call it directly, so each
// allocation and each free counts once.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
}

// --- operator new / delete -----------------------------------------------------

void* operator new (std::size_t n)
{
    noteAllocation();
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t n) { return operator new (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }

void* operator new (std::size_t n, std::align_val_t a)
{
    noteAllocation();
    const auto align = std::max<std::size_t> ((std::size_t) a, sizeof (void*));
    void* p = nullptr;
    if (posix_memalign (&p, align, n == 0 ? 1 : n) == 0)
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t n, std::align_val_t a) { return operator new (n, a); }

void operator delete (void* p) noexcept
{
    if (p != nullptr)
        noteAllocation(); // freeing may lock inside the allocator just as well
    __libc_free (p);
}
void operator delete[] (void* p) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t) noexcept { operator delete (p); }
void operator delete (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { operator delete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { operator delete (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { operator delete (p); }

// --- C allocation (the framework's HeapBlock uses it) ----------------------------

extern "C"
{
void* malloc (std::size_t n)
{
    noteAllocation();
    return __libc_malloc (n);
}

void* calloc (std::size_t count, std::size_t n)
{
    noteAllocation();
    return __libc_calloc (count, n);
}

void* realloc (void* p, std::size_t n)
{
    noteAllocation();
    return __libc_realloc (p, n);
}

void free (void* p)
{
    if (p != nullptr)
        noteAllocation();
    __libc_free (p);
}

// --- locks ---------------------------------------------------------------------

using MutexFn = int (*) (pthread_mutex_t*);

static MutexFn realLock()
{
    static MutexFn fn = reinterpret_cast<MutexFn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return fn;
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watching)
        ++locksSeen;
    return realLock() (m);
}
}

// Resolve the real lock before any test can watch, so the lookup is never counted.
[[maybe_unused]] static const bool lockResolved = realLock() != nullptr;
