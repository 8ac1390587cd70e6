// Work handed to the main thread, where the toolkit and the pages live.
#pragma once

#include <functional>

namespace brevino::shell {

// Runs `fn` on the default main context: at once when the calling thread owns the
// context (or can take it), otherwise from the event loop.
void post_to_main(std::function<void()> fn);

}  // namespace brevino::shell
