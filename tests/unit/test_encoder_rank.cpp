/*
 * Checks the startup helpers that decide the encoder rank setting. encoder_rank_value returns a
 * new rank list or nothing to change, plugin_folders lists the folders searched for plugins, and
 * openh264_in looks for the libgstopenh264.so file in given folders.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "startup/encoder_rank.hpp"

using brevino::app::encoder_rank_value;
using brevino::app::openh264_in;
using brevino::app::plugin_folders;

TEST(EncoderRank, RuleGoesFirstUnlessTheUserRanksAnEncoder) {
  // current is the rank variable's existing value, present the flag passed in, and want the value
  // to set. With present true, "x264enc:NONE" goes in front of any existing list, unless that list
  // already has an x264enc or openh264enc entry. Only whole entry names count, so x264encfoo and
  // myx264enc do not. With present false, nothing changes.
  const struct {
    const char* current;  // nullptr: unset
    bool present;
    const char* want;  // nullptr: left as it is
  } rows[] = {
      {nullptr, true, "x264enc:NONE"},
      {"", true, "x264enc:NONE"},
      {"vaapih264dec:MAX", true, "x264enc:NONE,vaapih264dec:MAX"},
      {"x264enc:PRIMARY", true, nullptr},
      {"avdec_h264:MAX, x264enc", true, nullptr},
      {"openh264enc:NONE", true, nullptr},
      {"x264encfoo:MAX", true, "x264enc:NONE,x264encfoo:MAX"},
      {"myx264enc:MAX", true, "x264enc:NONE,myx264enc:MAX"},
      {nullptr, false, nullptr},
      {"vaapih264dec:MAX", false, nullptr},
  };
  for (const auto& row : rows) {
    // Unset and empty are different inputs, but both rows yield the rule alone.
    const auto current = row.current ? std::optional<std::string_view>(row.current) : std::nullopt;
    const auto got = encoder_rank_value(current, row.present);
    const auto label = std::string(row.current ? row.current : "<unset>") + (row.present ? " present" : " missing");
    if (row.want) {
      ASSERT_TRUE(got.has_value()) << label;
      EXPECT_EQ(*got, row.want) << label;
    } else {
      // value_or("") prints the unexpected value when there is one.
      EXPECT_FALSE(got.has_value()) << label << ": " << got.value_or("");
    }
  }
}

TEST(EncoderRank, PluginFoldersFollowGStreamersVariables) {
  using V = std::vector<std::string>;
  // The arguments are the user plugin path, the system plugin path and the default system folder.
  // Colon-separated pieces keep their order and empty pieces are dropped, so "::/a:" gives only
  // /a.
  EXPECT_EQ(plugin_folders(std::nullopt, std::nullopt, "/sys"), (V{"/sys"}));
  EXPECT_EQ(plugin_folders("/a:/b", std::nullopt, "/sys"), (V{"/a", "/b", "/sys"}));
  // A system path replaces the system folder; an empty one leaves no system folder at all.
  EXPECT_EQ(plugin_folders(std::nullopt, "/c", "/sys"), (V{"/c"}));
  EXPECT_EQ(plugin_folders("::/a:", "", "/sys"), (V{"/a"}));
}

TEST(EncoderRank, FindsThePluginFileOnly) {
  // The pid in the folder name keeps concurrent runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("encoder-rank-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "with");
  // Makes a directory that carries the plugin's file name, so openh264_in must require a regular
  // file and not just a matching name.
  std::filesystem::create_directories(dir / "dir-only" / "libgstopenh264.so");
  std::filesystem::create_directories(dir / "without");
  std::ofstream(dir / "with" / "libgstopenh264.so") << "x";
  EXPECT_TRUE(openh264_in({(dir / "without").string(), (dir / "with").string()}));
  EXPECT_FALSE(openh264_in({(dir / "without").string(), (dir / "missing").string()}));
  // A folder of that name is not the plugin.
  EXPECT_FALSE(openh264_in({(dir / "dir-only").string()}));
  // Once the file is removed, the same folder no longer counts.
  std::filesystem::remove(dir / "with" / "libgstopenh264.so");
  EXPECT_FALSE(openh264_in({(dir / "with").string()}));
  std::filesystem::remove_all(dir);
}
