/*
 * Tests how JSON documents with repeated object keys are located and refused. read_json_document
 * parses the text and sets repeated_at to the path of object keys leading to the first repeated
 * key, or leaves it empty when there is none. Array positions add no step to the path.
 * parse_json_document succeeds exactly when that path is empty, and otherwise names the key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/json_document.hpp"

using brevino::config::parse_json_document;
using brevino::config::read_json_document;
using Path = std::vector<std::string>;

TEST(JsonDocument, WhereTheFirstRepeatedKeySits) {
  const struct {
    const char* text;
    Path at;
  } cases[] = {
      {R"({"a":1,"b":2})", {}},
      {R"({"a":1,"a":2})", {"a"}},
      {R"({"a":{"b":1,"b":2}})", {"a", "b"}},
      {R"({"a":[{"x":1},{"b":1,"b":2}]})", {"a", "b"}},
      {R"([{"x":1,"x":2}])", {"x"}},
      {R"({"a":{"b":1},"c":{"b":1},"d":[{"b":1},{"b":1}]})", {}},
      {R"({"a":{"b":1,"b":2},"c":1,"c":2})", {"a", "b"}},  // the first one found
      {R"({"o":{"k":[1,{"z":0}],"n":{"m":{"q":1,"q":1}}}})", {"o", "n", "m", "q"}},
      {R"("just a text")", {}},
  };
  for (const auto& c : cases) {
    const auto r = read_json_document(c.text);
    ASSERT_TRUE(r.ok()) << c.text;
    EXPECT_EQ(r->repeated_at, c.at) << c.text;
    EXPECT_EQ(parse_json_document(c.text).ok(), c.at.empty()) << c.text;
  }
  EXPECT_EQ(parse_json_document(R"({"a":{"b":1,"b":2}})").error().message, "the key \"b\" is repeated in one object");
  EXPECT_FALSE(read_json_document("{").ok());
  // Two top-level values are refused like broken text.
  EXPECT_FALSE(read_json_document("{} {}").ok());
}

TEST(JsonDocument, AnObjectWithManyKeysStillFindsTheRepeatedOne) {
  const auto member = [](int i) {
    std::string m = "\"k";
    m.append(std::to_string(i)).append("\":0");
    return m;
  };
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) text.append(member(i)).append(",");
  std::string unique = text;
  // The trailing comma becomes the closing brace, giving 5000 distinct keys.
  unique.back() = '}';
  EXPECT_TRUE(parse_json_document(unique).ok());
  for (const int again : {0, 15, 16, 17, 4999}) {
    std::string repeated = text;
    repeated.append(member(again)).append("}");
    const auto r = read_json_document(repeated);
    ASSERT_TRUE(r.ok());
    // member(i) is "\"k<i>\":0", so substr(1, size-4) strips the leading quote and the trailing
    // quote, colon and zero. For example, 7-character "\"k15\":0" gives substr(1, 3) = "k15".
    EXPECT_EQ(r->repeated_at, Path{member(again).substr(1, member(again).size() - 4)});
  }
}
