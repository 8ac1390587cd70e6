#include <gtest/gtest.h>

#include "shell/ipc_message.hpp"

using namespace brevino::shell;

TEST(IpcMessage, ParsesAWellFormedMessage) {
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
  EXPECT_EQ(m->args, Json::object());
  EXPECT_TRUE(m->headers.empty());
  EXPECT_TRUE(parse_ipc_message(R"({"cmd":"quit","args":null,"headers":null,"key":"k"})").ok());
}

TEST(IpcMessage, NotJson) {
  for (auto bad : {"", "{", "not json", "{\"cmd\":", "\xff\xfe", "{\"cmd\":\"q\",\"key\":\"k\"} trailing"})
    EXPECT_FALSE(parse_ipc_message(bad).ok()) << bad;
}

TEST(IpcMessage, MissingFields) {
  EXPECT_EQ(parse_ipc_message(R"({"key":"k"})").error().message, "invalid IPC message: missing field cmd");
  EXPECT_EQ(parse_ipc_message(R"({"cmd":"quit"})").error().message, "invalid IPC message: missing field key");
  EXPECT_FALSE(parse_ipc_message("{}").ok());
}

TEST(IpcMessage, WrongTypes) {
  for (auto bad : {R"([])", R"("quit")", R"(42)", R"(null)", R"({"cmd":1,"key":"k"})", R"({"cmd":"","key":"k"})",
                   R"({"cmd":["quit"],"key":"k"})", R"({"cmd":"quit","args":[],"key":"k"})",
                   R"({"cmd":"quit","args":"x","key":"k"})", R"({"cmd":"quit","headers":[],"key":"k"})",
                   R"({"cmd":"quit","headers":{"a":1},"key":"k"})", R"({"cmd":"quit","key":5})"})
    EXPECT_FALSE(parse_ipc_message(bad).ok()) << bad;
}

TEST(IpcMessage, VeryLargeAndDeepInputsGiveErrors) {
  const std::string big = R"({"cmd":"quit","key":"k","args":{"x":")" + std::string(kMaxIpcMessageBytes, 'a') + "\"}}";
  EXPECT_EQ(parse_ipc_message(big).error().message, "invalid IPC message: too large");
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  EXPECT_EQ(parse_ipc_message(deep).error().message, "invalid IPC message: nested too deeply");
  const std::string deep_args =
      R"({"cmd":"quit","key":"k","args":{"a":)" + std::string(300, '[') + std::string(300, ']') + "}}";
  EXPECT_FALSE(parse_ipc_message(deep_args).ok());
  // Brackets inside strings do not count.
  const std::string str = R"({"cmd":"quit","key":"k","args":{"a":")" + std::string(5000, '[') + "\"}}";
  EXPECT_TRUE(parse_ipc_message(str).ok());
  EXPECT_FALSE(parse_ipc_message(R"({"cmd":")" + std::string(kMaxCommandBytes + 1, 'q') + R"(","key":"k"})").ok());
}

TEST(IpcArgs, Parse) {
  EXPECT_EQ(*parse_ipc_args(""), Json::object());
  EXPECT_EQ(*parse_ipc_args("null"), Json::object());
  EXPECT_EQ(*parse_ipc_args(R"({"a":[1]})"), Json({{"a", {1}}}));
  EXPECT_FALSE(parse_ipc_args("[1]").ok());
  EXPECT_FALSE(parse_ipc_args("{").ok());
}

TEST(ReplyEnvelope, OkAndErrorAndBadUtf8) {
  EXPECT_EQ(reply_envelope(IpcReply::success(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope(IpcReply::failure("Command x not found")), R"({"error":"Command x not found","ok":false})");
  const std::string bad = reply_envelope(IpcReply::failure(std::string("\xff")));
  EXPECT_NE(bad.find("\"ok\":false"), std::string::npos);
}

TEST(PercentDecode, Cases) {
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  EXPECT_EQ(percent_decode("%2F%2f"), "//");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%zz%41"), "%zzA");
  EXPECT_EQ(percent_decode("plugin%3Afs%7Cwrite_file"), "plugin:fs|write_file");
}

TEST(ByteCount, HeaderTexts) {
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
  EXPECT_EQ(parse_byte_count("9", 8), std::nullopt);
  EXPECT_EQ(parse_byte_count("8", 8), std::optional<std::size_t>(8));
}
