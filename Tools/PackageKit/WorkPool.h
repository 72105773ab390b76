// Runs independent pieces of work on every core. MinGW's win32 thread model
// has no std::thread, so the threads come from the platform layer.
#pragma once

#include <cstddef>
#include <functional>

namespace PackageKit {

// One thread per processor.
unsigned DefaultThreads();

// Calls work(i) for every i below `count`, on up to `threads` threads (the
// caller's among them; 0: DefaultThreads()). Indices are handed out in
// increasing order; once a call returns false no further index is started,
// so every index below the first failing one has run. Returns the lowest
// failing index, or `count` when every call succeeded.
size_t RunParallel(size_t count, unsigned threads, const std::function<bool(size_t)>& work);

}  // namespace PackageKit
