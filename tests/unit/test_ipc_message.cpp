/*
 * Tests the IPC message helpers by calling them directly and checking either the parsed fields or
 * the exact error text. parse_ipc_message turns a JSON text into a command, args, lowercased
 * headers and a key. It refuses malformed, oversized or deeply nested text, wrong field types and
 * repeated keys. read_keyed_message first requires the expected key as a literal prefix, then
 * parses the rest like any message. The remaining tests cover key comparison, args parsing, reply
 * envelopes, percent decoding and byte-count header parsing.
 */
#include <gtest/gtest.h>

#include "shell/ipc/ipc_message.hpp"

using namespace brevino::shell;

TEST(IpcMessage, ParsesAWellFormedMessage) {
  // Header names are lowercased ("Path" becomes "path"), while header values come back still
  // percent-encoded.
  auto m = parse_ipc_message(R"({"cmd":"plugin:fs|write_file","args":{"a":1},"headers":{"Path":"%2Ftmp"},"key":"k"})");
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_EQ(m->command, "plugin:fs|write_file");
  EXPECT_EQ(m->args, Json({{"a", 1}}));
  ASSERT_EQ(m->headers.size(), 1u);
  EXPECT_EQ(m->headers[0].first, "path");
  EXPECT_EQ(m->headers[0].second, "%2Ftmp");
  EXPECT_EQ(m->key, "k");
}

TEST(IpcMessage, ArgsAndHeadersOptional) {
  auto m = parse_ipc_message(R"({"cmd":"quit","key":"k"})");
  ASSERT_TRUE(m.ok());
  // Absent args become an empty object, and a null args or headers is accepted like an absent one.
  EXPECT_EQ(m->args, Json::object());
  EXPECT_TRUE(m->headers.empty());
  EXPECT_TRUE(parse_ipc_message(R"({"cmd":"quit","args":null,"headers":null,"key":"k"})").ok());
}

TEST(IpcMessage, NotJson) {
  // Trailing text after a complete object is refused, and so are bytes that are not valid UTF-8.
  for (auto bad : {"", "{", "not json", "{\"cmd\":", "\xff\xfe", "{\"cmd\":\"q\",\"key\":\"k\"} trailing"})
    EXPECT_FALSE(parse_ipc_message(bad).ok()) << bad;
}

TEST(IpcMessage, MissingFields) {
  // Each missing-field error names the absent field after the fixed "invalid IPC message:" prefix.
  EXPECT_EQ(parse_ipc_message(R"({"key":"k"})").error().message, "invalid IPC message: missing field cmd");
  EXPECT_EQ(parse_ipc_message(R"({"cmd":"quit"})").error().message, "invalid IPC message: missing field key");
  EXPECT_FALSE(parse_ipc_message("{}").ok());
}

TEST(IpcMessage, WrongTypes) {
  // The top level must be an object, cmd a non-empty string, args an object, headers an object of
  // strings, and key a string.
  for (auto bad : {R"([])", R"("quit")", R"(42)", R"(null)", R"({"cmd":1,"key":"k"})", R"({"cmd":"","key":"k"})",
                   R"({"cmd":["quit"],"key":"k"})", R"({"cmd":"quit","args":[],"key":"k"})",
                   R"({"cmd":"quit","args":"x","key":"k"})", R"({"cmd":"quit","headers":[],"key":"k"})",
                   R"({"cmd":"quit","headers":{"a":1},"key":"k"})", R"({"cmd":"quit","key":5})"})
    EXPECT_FALSE(parse_ipc_message(bad).ok()) << bad;
}

TEST(IpcMessage, VeryLargeAndDeepInputsGiveErrors) {
  // The args string alone is kMaxIpcMessageBytes long, so the whole text is past the limit and
  // gets the size error.
  const std::string big = R"({"cmd":"quit","key":"k","args":{"x":")" + std::string(kMaxIpcMessageBytes, 'a') + "\"}}";
  EXPECT_EQ(parse_ipc_message(big).error().message, "invalid IPC message: too large");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(parse_ipc_message(deep).error().message, "invalid IPC message: nested too deeply");
  // Three hundred nested arrays inside args are already past the allowed depth.
  const std::string deep_args =
      R"({"cmd":"quit","key":"k","args":{"a":)" + std::string(300, '[') + std::string(300, ']') + "}}";
  EXPECT_FALSE(parse_ipc_message(deep_args).ok());
  // Brackets inside strings do not count.
  const std::string str = R"({"cmd":"quit","key":"k","args":{"a":")" + std::string(5000, '[') + "\"}}";
  EXPECT_TRUE(parse_ipc_message(str).ok());
  // A command one byte longer than kMaxCommandBytes is refused, so kMaxCommandBytes is the longest
  // allowed.
  EXPECT_FALSE(parse_ipc_message(R"({"cmd":")" + std::string(kMaxCommandBytes + 1, 'q') + R"(","key":"k"})").ok());
}

// A repetition inside args names the top-level arg and the command's part after '|'. Elsewhere,
// even in an unknown field such as pad, it is a plain IPC message error. Header names that differ
// only in case collide after lowercasing and get their own message.
TEST(IpcMessage, RepeatedKeysAreRefusedWhereverTheySit) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"key":"k","cmd":"plugin:placard|set_banner_position","args":{"options":{"position":"top","position":"bottom"}}})",
       "invalid args `options` for command `set_banner_position`: the key \"position\" is repeated in one object"},
      {R"({"key":"k","cmd":"plugin:dialog|save","args":{"options":{"filters":[{"name":"a","name":"b"}]}}})",
       "invalid args `options` for command `save`: the key \"name\" is repeated in one object"},
      {R"({"key":"k","cmd":"plugin:opener|open_url","args":{"url":"a","url":"b"}})",
       "invalid args `url` for command `open_url`: the key \"url\" is repeated in one object"},
      {R"({"key":"k","cmd":"credentials_write","args":{"deviceId":"a","refresh":"r","refresh":"s"}})",
       "invalid args `refresh` for command `credentials_write`: the key \"refresh\" is repeated in one object"},
      {R"({"key":"k","cmd":"quit","cmd":"plugin:app|version"})",
       "invalid IPC message: the key \"cmd\" is repeated in one object"},
      {R"({"key":"k","key":"other","cmd":"quit"})", "invalid IPC message: the key \"key\" is repeated in one object"},
      {R"({"key":"k","cmd":"quit","args":{},"args":{}})",
       "invalid IPC message: the key \"args\" is repeated in one object"},
      {R"({"key":"k","cmd":"quit","headers":{"path":"a","path":"b"}})",
       "invalid IPC message: the key \"path\" is repeated in one object"},
      {R"({"key":"k","cmd":"quit","headers":{"Path":"a","path":"b"}})",
       "invalid IPC message: the header \"path\" is repeated"},
      {R"({"key":"k","cmd":"quit","pad":{"a":1,"a":2}})",
       "invalid IPC message: the key \"a\" is repeated in one object"},
  };
  for (const auto& c : cases) {
    const auto m = parse_ipc_message(c.text);
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_EQ(m.error().message, c.error) << c.text;
  }
  // The same key in different objects, and in an array of objects, is no repetition.
  EXPECT_TRUE(
      parse_ipc_message(R"({"key":"k","cmd":"quit","args":{"a":{"a":1},"b":[{"a":1},{"a":2}]},"headers":{"a":"1"}})")
          .ok());
}

// read_keyed_message requires the text to start byte for byte with {"key":"<key>", followed by a
// comma. Whitespace, an escaped digit, a shorter or longer key, or a key that is not first all
// give kUnknownOrigin.
TEST(IpcMessage, TheKeyIsComparedFirstAndExactly) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string good = R"({"key":")" + key + R"(","cmd":"quit","args":{}})";
  ASSERT_TRUE(read_keyed_message(good, key).ok());
  EXPECT_EQ(read_keyed_message(good, key)->command, "quit");
  const std::string refused[] = {
      R"({"cmd":"quit","key":")" + key + R"("})",                         // not first
      R"({ "key":")" + key + R"(","cmd":"quit"})",                        // not as the bridge writes it
      R"({"key":")" + key.substr(0, 31) + R"(","cmd":"quit"})",           // shorter
      R"({"key":")" + key + R"(0","cmd":"quit"})",                        // longer
      R"({"key":")" + key.substr(0, 31) + R"(0","cmd":"quit"})",          // one digit differs
      R"({"key":")" + key + R"("})",                                      // nothing after it
      R"({"key":"\u0030123456789abcdef0123456789abcdef","cmd":"quit"})",  // escaped
      "",
  };
  for (const auto& text : refused) {
    const auto m = read_keyed_message(text, key);
    ASSERT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error().message, kUnknownOrigin) << text;
  }
  // Keyless text is refused without being read, whatever follows the prefix.
  const std::string broken = "{\"key\":\"nope\"," + std::string(100000, '[');
  EXPECT_EQ(read_keyed_message(broken, key).error().message, kUnknownOrigin);
  const std::string big =
      good.substr(0, good.size() - 1) + R"(,"pad":")" + std::string(kMaxIpcMessageBytes, 'a') + "\"}";
  EXPECT_EQ(read_keyed_message(big, key).error().message, "invalid IPC message: too large");
  // With the right prefix the rest is read as any message: a second key is a repetition.
  EXPECT_FALSE(read_keyed_message(R"({"key":")" + key + R"(","cmd":"quit","key":"x"})", key).ok());
}

TEST(IpcMessage, SameKey) {
  // Whole strings are compared, length included, so a prefix does not match and two empty strings
  // do.
  EXPECT_TRUE(same_key("abc", "abc"));
  EXPECT_FALSE(same_key("abd", "abc"));
  EXPECT_FALSE(same_key("ab", "abc"));
  EXPECT_FALSE(same_key("", "abc"));
  EXPECT_TRUE(same_key("", ""));
}

TEST(IpcArgs, Parse) {
  // Empty text and null both give an empty object, and a non-object or broken text is refused.
  EXPECT_EQ(*parse_ipc_args("", "write_file"), Json::object());
  EXPECT_EQ(*parse_ipc_args("null", "write_file"), Json::object());
  EXPECT_EQ(*parse_ipc_args(R"({"a":[1]})", "write_file"), Json({{"a", {1}}}));
  EXPECT_FALSE(parse_ipc_args("[1]", "write_file").ok());
  EXPECT_FALSE(parse_ipc_args("{", "write_file").ok());
  // The error uses the text after '|' in the command, "write_file", and the top-level arg holding
  // the repeat, "options".
  EXPECT_EQ(parse_ipc_args(R"({"options":{"a":1,"b":{"c":1,"c":2}}})", "plugin:fs|write_file").error().message,
            "invalid args `options` for command `write_file`: the key \"c\" is repeated in one object");
}

TEST(ReplyEnvelope, OkAndErrorAndBadUtf8) {
  // The envelope's keys come out in sorted order, with "error" before "ok".
  EXPECT_EQ(reply_envelope(IpcReply::success(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(IpcReply::failure("Command x not found")), R"({"error":"Command x not found","ok":false})");
  // An error text with invalid UTF-8 still yields a failure envelope rather than no reply.
  const std::string bad = reply_envelope(IpcReply::failure(std::string("\xff")));
  EXPECT_NE(bad.find("\"ok\":false"), std::string::npos);
}

TEST(PercentDecode, Cases) {
  // Hex digits of either case decode. A lone '%', an incomplete escape or non-hex digits stay
  // literal, and decoding carries on after them.
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  EXPECT_EQ(percent_decode("%2F%2f"), "//");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(percent_decode("plugin%3Afs%7Cwrite_file"), "plugin:fs|write_file");
}

TEST(ByteCount, HeaderTexts) {
  // The limit is 4 << 30 = 4294967296, and it is accepted exactly; one more is refused.
  const std::size_t limit = std::size_t{4} << 30;
  const struct {
    const char* text;
    std::optional<std::size_t> expected;
  } cases[] = {
      {"0", 0},
      {"4", 4},
      {"4294967296", limit},
      {"4294967297", std::nullopt},
      {"68719476736", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551617", std::nullopt},
      {"-1", std::nullopt},
      {"+4", std::nullopt},
      {" 4", std::nullopt},
      {"4 ", std::nullopt},
      {"4x", std::nullopt},
      {"0x10", std::nullopt},
      {"", std::nullopt},
      {"00000000000000000000004", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_byte_count(c.text, limit), c.expected) << c.text;
  // The limit is inclusive: 8 passes with limit 8 and 9 does not.
  EXPECT_EQ(parse_byte_count("9", 8), std::nullopt);
  EXPECT_EQ(parse_byte_count("8", 8), std::optional<std::size_t>(8));
}
