// The request headers of a raw-body file write:
//   path:    the target path, URI-encoded (encodeURIComponent)
//   options: the JSON text of the write options, an object
// Only the default behaviour is offered (create or replace the whole file); an option
// that asks for anything else is refused rather than ignored.
#pragma once

#include <string>
#include <string_view>

#include "config/result.hpp"
#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell::plugins {

struct WriteRequest {
  std::string path;  // decoded
};

// Strict percent-decoding: a malformed escape or an encoded NUL is an error.
Result<std::string> percent_decode_strict(std::string_view text);

Result<WriteRequest> decode_write_headers(const Headers& headers);

}  // namespace brevino::shell::plugins
