// The file-system plugin. It writes only to paths the user chose in the save dialog
// during this run, and writes a file whole or not at all.
#include <memory>
#include <string>

#include "shell/files/atomic_write.hpp"
#include "shell/files/body_file.hpp"
#include "shell/plugins/allowed_paths.hpp"
#include "shell/plugins/published.hpp"
#include "shell/plugins/unsaved_work.hpp"
#include "shell/plugins/write_request.hpp"

namespace brevino::shell::plugins {
namespace {

std::string forbidden(const std::string& path) {
  return "forbidden path: \"" + path + "\" was not chosen in the save dialog, and only such paths can be written";
}

std::shared_ptr<AllowedPaths> allowed_paths(const Invocation& inv) {
  return inv.app() ? inv.app()->state().try_get<AllowedPaths>() : nullptr;
}

IpcReply write_file(Invocation& inv) {
  auto request = decode_write_headers(inv.request().headers);
  if (!request) return IpcReply::failure(request.error().message);
  const auto paths = allowed_paths(inv);
  if (!paths || !paths->is_allowed(request->path)) return IpcReply::failure(forbidden(request->path));
  // A large body waits in a file, which goes to the disk from there without passing through
  // memory; a small one is the request's own buffer.
  Status st = ok_status();
  if (const BodyFile* file = inv.body_file()) {
    st = write_file_atomically(request->path, file->fd(), file->size());
  } else {
    auto bytes = inv.body();
    st = bytes ? write_file_atomically(request->path, *bytes) : Status(bytes.error());
  }
  if (!st) return IpcReply::failure(st.error().message);
  return IpcReply::success(nullptr);
}

// File handles are not offered: the one write the page makes is write_file. The
// path rule is the same, so a path outside it is refused as such.
IpcReply open(Invocation& inv) {
  const auto path = inv.args().find("path");
  if (path == inv.args().end() || !path->is_string())
    return IpcReply::failure("invalid args `path` for command `open`: expected a string");
  const auto paths = allowed_paths(inv);
  const std::string p = path->get<std::string>();
  if (!paths || !paths->is_allowed(p)) return IpcReply::failure(forbidden(p));
  return IpcReply::failure("opening file handles is not supported; write the file whole with write_file");
}

IpcReply write(Invocation&) { return IpcReply::failure("unknown file handle: no file is open"); }

}  // namespace

Plugin fs() {
  CommandRouter r;
  r.sync("open", &open);
  r.sync("write", &write);
  InvokeHandler handler = [others = std::move(r).build()](Invocation& inv) -> bool {
    if (inv.command() != "write_file") return others(inv);
    AppHandle* app = inv.app();
    if (!app) {
      inv.reject("the application handle is not available");
      return true;
    }
    // Counted from the dispatch on, where the body has just left the upload table: a close
    // finds the take in the one or the other, also while the write waits for the pool.
    auto mark = std::make_shared<UnsavedMark>(Unsaved::kWrite);
    app->spawn([mark, moved = std::make_shared<Invocation>(std::move(inv))]() mutable {
      moved->answer(write_file(*moved));
      mark.reset();
    });
    return true;
  };
  auto setup = [](AppHandle& app) -> Status {
    app.state().manage(AllowedPaths{});
    return ok_status();
  };
  return Plugin{"fs", "", std::move(handler), std::move(setup)};
}

}  // namespace brevino::shell::plugins
