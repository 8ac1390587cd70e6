// The shell's URL schemes and origins, named once for the configuration (the policy)
// and the shell (which registers and serves them).
#pragma once

#include <string_view>

namespace brevino::config {

// App-private scheme serving the embedded assets: brevino://localhost/<key>.
inline constexpr std::string_view kAppScheme = "brevino";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "brevino://localhost";
// The IPC channel's scheme, and its one local origin: ipc://localhost/<command>.
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcLocalOrigin = "ipc://localhost";

}  // namespace brevino::config
