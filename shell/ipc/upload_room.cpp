#include "shell/ipc/upload_room.hpp"

#include <algorithm>
#include <string>

namespace brevino::shell {

Status room_for(std::uint64_t device, std::uint64_t free, std::size_t wanted, std::span<const HeldUpload> open,
                std::size_t bound) {
  std::size_t declared = 0;
  std::uint64_t owed = 0;
  for (const auto& u : open) {
    declared += u.declared;
    // What it may still write takes room that the disk shows as free now.
    if (u.device == device) owed += u.declared - std::min(u.stored, u.declared);
  }
  if (declared > bound || wanted > bound - declared)
    return make_error("the uploads at once would hold more than " + std::to_string(bound) + " bytes");
  if (owed > free || wanted > free - owed) return make_error("not enough free space");
  return ok_status();
}

}  // namespace brevino::shell
