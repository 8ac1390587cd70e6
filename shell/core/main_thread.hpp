// Work handed to the main thread, where the toolkit and the pages live.
//
// The main thread holds the default main context from `hold_main_context` until the
// process ends, through the event loop and after it. So work posted from any other
// thread always waits for the main thread: for its event loop, or, once the loop has
// ended, for the iterations `wait_serving_main` runs while the program waits for its tasks.
#pragma once

#include <chrono>
#include <functional>

namespace brevino::shell {

// Called once, on the thread that runs the toolkit, before any other thread posts.
// False when another thread holds the context already.
bool hold_main_context();

// True on the thread that called `hold_main_context`.
bool on_main_thread();

// Runs `fn` on the main thread: at once when called there, otherwise from its next
// iteration of the default main context.
void post_to_main(std::function<void()> fn);

// Iterates the default main context until `done()` or `deadline`; true when done. Work
// that ends `done` should wake the context (g_main_context_wakeup) when it posts nothing.
bool wait_serving_main(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

// With thread checks built in (BREVINO_THREAD_CHECKS), ends the process with a message
// naming `what` when called off the main thread; otherwise does nothing.
void expect_main_thread(const char* what);

}  // namespace brevino::shell
