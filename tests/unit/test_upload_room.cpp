#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ipc/upload_room.hpp"

using brevino::shell::HeldUpload;
using brevino::shell::room_for;

// What an upload may declare: the open uploads' declared bytes under one bound, and a
// disk's free bytes less what the uploads on it may still write.
TEST(UploadRoom, TheRuleAsATable) {
  constexpr std::uint64_t disk = 1, other = 2;
  const struct {
    const char* why;
    std::uint64_t free;
    std::size_t wanted;
    std::vector<HeldUpload> open;
    const char* refusal;  // a part of the reason, or none when it fits
  } cases[] = {
      {"alone, room enough", 64, 40, {}, nullptr},
      {"alone, exactly the room", 64, 64, {}, nullptr},
      {"alone, too large", 64, 65, {}, "free space"},
      // Sixteen uploads that never finish: each fits alone, not all of them together.
      {"beside one that has written nothing", 64, 40, {{disk, 40, 0}}, "free space"},
      {"beside one half written", 44, 24, {{disk, 40, 20}}, nullptr},
      {"beside one half written, a byte over", 44, 25, {{disk, 40, 20}}, "free space"},
      {"beside one written whole", 24, 24, {{disk, 40, 40}}, nullptr},
      {"beside one that wrote more than it declared", 24, 24, {{disk, 40, 50}}, nullptr},
      {"beside one on another disk", 40, 40, {{other, 60, 0}}, nullptr},
      {"on a full disk", 0, 1, {}, "free space"},
      {"nothing asked on a full disk", 0, 0, {}, nullptr},
      {"the bound, exactly", 1000, 40, {{other, 60, 0}}, nullptr},
      {"past the bound, on any disk", 1000, 41, {{other, 60, 60}}, "more than 100 bytes"},
      {"past the bound already", 1000, 0, {{other, 60, 0}, {disk, 50, 0}}, "more than 100 bytes"},
      {"what others owe past all there is", 10, 1, {{disk, 30, 0}, {disk, 30, 25}}, "free space"},
  };
  for (const auto& c : cases) {
    const auto st = room_for(disk, c.free, c.wanted, c.open, 100);
    if (!c.refusal) {
      EXPECT_TRUE(st.ok()) << c.why << ": " << st.error().message;
    } else {
      ASSERT_FALSE(st.ok()) << c.why;
      EXPECT_NE(st.error().message.find(c.refusal), std::string::npos) << c.why << ": " << st.error().message;
    }
  }
}
