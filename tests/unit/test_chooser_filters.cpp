/*
 * Checks how chooser_filters turns an HTML-style accept list into file chooser filters. It returns
 * one combined filter named after the usable entries, followed by an All files filter matching *.
 * Extensions become case-insensitive glob patterns and MIME types pass through, while duplicates
 * and unusable entries are dropped. When nothing usable remains, no filters are returned at all.
 */
#include <gtest/gtest.h>

#include "shell/windows/chooser_filters.hpp"

using namespace brevino::shell;

namespace {

// One expectation: the accept list, then the combined filter's name, patterns and MIME types.
struct Row {
  std::vector<std::string> accept;
  std::string name;  // empty: no filters at all
  std::vector<std::string> patterns;
  std::vector<std::string> mime_types;
};

}  // namespace

TEST(ChooserFilters, FromAcceptLists) {
  // Each letter becomes a class like [bB], so the pattern matches any case, while digits, dots and
  // + stay literal. Entries are trimmed and lowercased for the name.
  const Row rows[] = {
      {{".brevpack"}, "*.brevpack", {"*.[bB][rR][eE][vV][pP][aA][cC][kK]"}, {}},
      {{" .BrevPack "}, "*.brevpack", {"*.[bB][rR][eE][vV][pP][aA][cC][kK]"}, {}},
      {{".brevpack", ".zip"}, "*.brevpack, *.zip", {"*.[bB][rR][eE][vV][pP][aA][cC][kK]", "*.[zZ][iI][pP]"}, {}},
      {{".brevpack", ".brevpack"}, "*.brevpack", {"*.[bB][rR][eE][vV][pP][aA][cC][kK]"}, {}},
      {{"application/zip", ".brevpack"},
       "application/zip, *.brevpack",
       {"*.[bB][rR][eE][vV][pP][aA][cC][kK]"},
       {"application/zip"}},
      {{"audio/*"}, "audio/*", {}, {"audio/*"}},
      {{".mp3+v2"}, "*.mp3+v2", {"*.[mM][pP]3+[vV]2"}, {}},
      {{".tar.gz"}, "*.tar.gz", {"*.[tT][aA][rR].[gG][zZ]"}, {}},
      // Entries that are neither an extension nor a MIME type are left out.
      {{".brevpack", "*", ".", ".[ab]", "no-slash", "a/b/c", "/x", ""},
       "*.brevpack",
       {"*.[bB][rR][eE][vV][pP][aA][cC][kK]"},
       {}},
      {{}, "", {}, {}},
      {{".", "*/*x", ".*"}, "", {}, {}},
  };
  for (const auto& row : rows) {
    const auto filters = chooser_filters(row.accept);
    const std::string label = row.accept.empty() ? "(empty)" : row.accept.front();
    if (row.name.empty()) {
      EXPECT_TRUE(filters.empty()) << label;
      continue;
    }
    ASSERT_EQ(filters.size(), 2u) << label;
    EXPECT_EQ(filters[0].name, row.name) << label;
    EXPECT_EQ(filters[0].patterns, row.patterns) << label;
    EXPECT_EQ(filters[0].mime_types, row.mime_types) << label;
    EXPECT_EQ(filters[1].name, "All files") << label;
    EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*"}) << label;
  }
}
