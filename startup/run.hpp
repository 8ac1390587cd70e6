// `run`: the start-up in its order; does not return.
#pragma once

namespace brevino::app {

[[noreturn]] void run();

}  // namespace brevino::app
