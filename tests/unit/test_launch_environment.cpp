/*
 * Checks that starting the web view changes a user's environment in a way that launched programs
 * can undo. web_view_environment yields settings from a lookup of the current values. Each setting
 * is passed to OwnVariables::note together with the value it replaces, and only then written, so
 * the record holds what the user had. for_launched returns, for each changed variable, either the
 * old value or nullopt for one that was unset, and applying those over the changed map must give
 * back the user's map. Further cases pin how note treats repeated and no-op writes, and how
 * set_own_variable records into the real process environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "shell/plugins/launch_environment.hpp"
#include "startup/web_view_environment.hpp"

using brevino::app::web_view_environment;
using brevino::shell::plugins::LaunchVariable;
using brevino::shell::plugins::OwnVariables;

namespace {

using Env = std::map<std::string, std::string>;

// The three variables of the web view, each unset when nullptr.
struct Three {
  const char* dmabuf;
  const char* gc;
  const char* rank;
};

// Returns a copy of env with the non-null fields of three written under their variable names. A
// nullptr field keeps whatever env already had, and "" is written as an empty value.
Env with(Env env, const Three& three) {
  const std::pair<const char*, const char*> values[] = {
      {"WEBKIT_DISABLE_DMABUF_RENDERER", three.dmabuf},
      {"JSC_useGenerationalGC", three.gc},
      {"GST_PLUGIN_FEATURE_RANK", three.rank},
  };
  for (const auto& [name, value] : values)
    if (value) env[name] = value;
  return env;
}

// Renders the map as name=value pairs in key order for failure messages, e.g. {A:1, B:2} gives
// "A=1 B=2 ".
std::string show(const Env& env) {
  std::string out;
  for (const auto& [k, v] : env) out += k + "=" + v + " ";
  return out;
}

}  // namespace

// The start's changes made to a user's environment: the web view gets its own values, and a
// launched program, given the record's values over the web view's environment, gets exactly
// the user's environment back.
TEST(LaunchEnvironment, LaunchedProgramsGetTheUsersEnvironmentBack) {
  // Each row holds the user's three values, whether openh264 is available, and the values the web
  // view must end up with. A user's vp8enc:MAX stays after the prepended x264enc:NONE, while an
  // empty rank is replaced outright, with no comma added. Without openh264 the user's rank list is
  // left as it was.
  const struct {
    const char* label;
    Three user;
    bool openh264;
    Three web_view;
  } rows[] = {
      {"none set", {nullptr, nullptr, nullptr}, true, {"1", "0", "x264enc:NONE"}},
      {"a rank list the rule goes before",
       {nullptr, nullptr, "vp8enc:MAX"},
       true,
       {"1", "0", "x264enc:NONE,vp8enc:MAX"}},
      {"values the start leaves alone", {"0", "1", "x264enc:MAX"}, true, {"0", "1", "x264enc:MAX"}},
      {"empty values", {"", "", ""}, true, {"", "", "x264enc:NONE"}},
      {"one set, one changed, one added", {nullptr, "1", "vp8enc:MAX"}, true, {"1", "1", "x264enc:NONE,vp8enc:MAX"}},
      {"no openh264", {nullptr, "1", "vp8enc:MAX"}, false, {"1", "1", "vp8enc:MAX"}},
  };
  for (const auto& row : rows) {
    // PATH stands for a variable the start never touches; it must come through both steps
    // unchanged.
    const Env user = with({{"PATH", "/bin"}}, row.user);
    Env env = user;
    OwnVariables own;
    // Reads the live map, so a lookup sees the settings this loop has already written.
    const auto lookup = [&env](const char* name) -> std::optional<std::string_view> {
      const auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional<std::string_view>(it->second);
    };
    for (const auto& setting : web_view_environment(lookup, row.openh264)) {
      // The old value is read before the assignment below. In the reverse order note would record
      // the web view's own value, and the launched environment would keep it.
      own.note(setting.name, lookup(setting.name), setting.value);
      env[setting.name] = setting.value;
    }
    EXPECT_EQ(env, with({{"PATH", "/bin"}}, row.web_view)) << row.label << ": " << show(env);

    Env launched = env;
    // A present value restores what the user had; nullopt means the variable was unset, so it is
    // erased. In "none set" all three come back as nullopt, and only PATH remains.
    for (const auto& v : own.for_launched()) {
      if (v.value)
        launched[v.name] = *v.value;
      else
        launched.erase(v.name);
    }
    EXPECT_EQ(launched, user) << row.label << ": " << show(launched);
  }
}

TEST(LaunchEnvironment, EachVariableKeepsTheValueBeforeItsFirstChange) {
  using V = std::vector<LaunchVariable>;
  // Each row feeds one variable's changes to note, as pairs of the value before and the value
  // written. A write that keeps the value records nothing, yet a later real change still records
  // the value from before it, as in "left alone, then changed". An empty value counts as set, not
  // unset.
  const struct {
    const char* label;
    std::vector<std::pair<std::optional<std::string>, std::string>> changes;  // of one variable, in order
    V want;
  } rows[] = {
      {"set where unset", {{std::nullopt, "1"}}, V{{"X", std::nullopt}}},
      {"changed", {{"user", "mine"}}, V{{"X", "user"}}},
      {"set to the value it had", {{"same", "same"}}, V{}},
      {"set to the empty value it had", {{"", ""}}, V{}},
      {"empty, then given a value", {{"", "1"}}, V{{"X", ""}}},
      {"changed twice", {{"user", "a"}, {"a", "b"}}, V{{"X", "user"}}},
      {"set twice where unset", {{std::nullopt, "a"}, {"a", "b"}}, V{{"X", std::nullopt}}},
      {"left alone, then changed", {{"user", "user"}, {"user", "b"}}, V{{"X", "user"}}},
  };
  for (const auto& row : rows) {
    OwnVariables own;
    for (const auto& [before, value] : row.changes)
      own.note("X", before ? std::optional<std::string_view>(*before) : std::nullopt, value);
    EXPECT_EQ(own.for_launched(), row.want) << row.label;
  }
  // Entries come out in the order the variables were first noted, B before A, not sorted by name.
  OwnVariables own;
  own.note("B", std::nullopt, "1");
  own.note("A", "user", "2");
  EXPECT_EQ(own.for_launched(), (V{{"B", std::nullopt}, {"A", "user"}})) << "two variables";
}

// The process's own record: what was there is read before the variable is set.
TEST(LaunchEnvironment, SettingAVariableRemembersWhatItWas) {
  using brevino::shell::plugins::own_variables_for_launched;
  using brevino::shell::plugins::set_own_variable;
  ::unsetenv("BREVINO_TEST_UNSET");
  ::setenv("BREVINO_TEST_USERS", "user", 1);
  // The second write must leave the record at nullopt, the value before the first write, not at
  // "a".
  ASSERT_TRUE(set_own_variable("BREVINO_TEST_UNSET", "a"));
  ASSERT_TRUE(set_own_variable("BREVINO_TEST_UNSET", "b"));
  ASSERT_TRUE(set_own_variable("BREVINO_TEST_USERS", "mine,user"));
  // setenv refuses a name containing '=' with EINVAL. The error message quotes the name and the
  // value and ends in the system's text for that code.
  const auto refused = set_own_variable("BAD=NAME", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "failed to set environment variable `BAD=NAME` to `x`: Invalid argument");
  EXPECT_STREQ(std::getenv("BREVINO_TEST_UNSET"), "b");
  EXPECT_STREQ(std::getenv("BREVINO_TEST_USERS"), "mine,user");
  const auto noted = own_variables_for_launched();
  // Looks entries up by name, so the check does not depend on anything else the process-wide
  // record holds.
  const auto find = [&noted](const char* name) {
    for (const auto& v : noted)
      if (v.name == name) return std::optional<LaunchVariable>(v);
    return std::optional<LaunchVariable>();
  };
  EXPECT_EQ(find("BREVINO_TEST_UNSET"), (LaunchVariable{"BREVINO_TEST_UNSET", std::nullopt}));
  EXPECT_EQ(find("BREVINO_TEST_USERS"), (LaunchVariable{"BREVINO_TEST_USERS", "user"}));
  // A refused write leaves no entry.
  EXPECT_FALSE(find("BAD=NAME"));
}
