// The calling thread's stack: what is left of it, and running a piece of
// work on a stack of its own when it runs short.
#pragma once

#include <cstddef>
#include <functional>

namespace Tarnwick::Platform {

// Bytes of the calling thread's stack left below the caller's frame.
size_t stackRemaining() noexcept;

// Runs `body` to its end on a new thread with a stack of `size` bytes while
// the caller waits, so that deep work need not fit the caller's stack.
// What `body` throws is thrown again here. The thread shares everything but
// its thread-local variables with the caller, which does nothing meanwhile.
// The stack is kept for the next run that asks for the same size, its
// pages mapped. False, and `body` not run, when no such thread can be
// started.
bool stackRun(size_t size, const std::function<void()>& body);

}  // namespace Tarnwick::Platform
