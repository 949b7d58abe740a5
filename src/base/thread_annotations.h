// Lock annotations that clang checks (-Wthread-safety; ./test.sh runs that check over the
// libraries), in the manner of LevelDB's and Abseil's: which mutex guards a member, which
// functions need a mutex held, and which types are mutexes or hold one. Other compilers see
// nothing.
#pragma once

#if defined(__clang__)
#define VASKEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VASKEL_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (base/mutex.h's Mutex).
#define VASKEL_CAPABILITY(name) VASKEL_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock from construction to destruction (MutexLock).
#define VASKEL_SCOPED_CAPABILITY VASKEL_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only with `mutex` held.
#define VASKEL_GUARDED_BY(mutex) VASKEL_THREAD_ANNOTATION(guarded_by(mutex))
// A pointer member whose target is read and written only with `mutex` held.
#define VASKEL_PT_GUARDED_BY(mutex) VASKEL_THREAD_ANNOTATION(pt_guarded_by(mutex))
// A function the caller must call with these locks held.
#define VASKEL_REQUIRES(...) VASKEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function the caller must call without these locks (it takes them).
#define VASKEL_EXCLUDES(...) VASKEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VASKEL_ACQUIRE(...) VASKEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VASKEL_RELEASE(...) VASKEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VASKEL_TRY_ACQUIRE(...) VASKEL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that returns a reference to a lock (so a caller's lock of it counts).
#define VASKEL_RETURN_CAPABILITY(mutex) VASKEL_THREAD_ANNOTATION(lock_returned(mutex))
// Leaves a function out of the check; every use says why.
#define VASKEL_NO_THREAD_SAFETY_ANALYSIS VASKEL_THREAD_ANNOTATION(no_thread_safety_analysis)
