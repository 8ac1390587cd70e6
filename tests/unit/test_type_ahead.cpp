// Choosing a list item by typed letters.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/windows/type_ahead.hpp"

namespace {
using brevino::shell::TypeAhead;
using brevino::shell::TypeAheadItem;

// The Demo list: a disabled placeholder, then the three demos.
const std::vector<TypeAheadItem> kDemos = {
    {"demo", false}, {"button accordion"}, {"piano accordion"}, {"ode to joy"}, {"organ"}, {"opera"}};

// One keystroke: the character, its time in milliseconds, and the index into kDemos expected back,
// nullopt when nothing is chosen.
struct Key {
  const char* character;
  std::uint32_t at_ms;
  std::optional<std::size_t> chosen;  // what the list then shows as current
};

TEST(TypeAhead, ChoosesByTypedLetters) {
  struct Row {
    const char* what;
    std::optional<std::size_t> current;
    std::vector<Key> keys;
  };
  // Indices run 0 "demo" (disabled) to 5 "opera". For example, "o" then "p" 100 ms later spells
  // "op" and lands on 5, but after a 1001 ms pause the "p" starts over and finds 2, "piano
  // accordion".
  const std::vector<Row> rows = {
      {"a letter picks the first item it starts", std::nullopt, {{"o", 0, 3}}},
      {"letters typed in a run spell a prefix", std::nullopt, {{"o", 0, 3}, {"p", 100, 5}}},
      {"the same letter again steps on, round the list",
       std::nullopt,
       {{"o", 0, 3}, {"o", 100, 4}, {"o", 200, 5}, {"o", 300, 3}}},
      {"a first letter starts after the current item", 4, {{"o", 0, 5}}},
      {"a prefix may keep the current item", 3, {{"o", 0, 4}, {"d", 100, 3}}},
      {"a pause starts a new search", std::nullopt, {{"o", 0, 3}, {"p", 1001, 2}}},
      {"a disabled item is never chosen", std::nullopt, {{"d", 0, std::nullopt}}},
      {"no match leaves nothing to choose", std::nullopt, {{"x", 0, std::nullopt}, {"b", 100, std::nullopt}}},
      {"a space belongs to the search",
       std::nullopt,
       {{"o", 0, 3}, {"d", 10, 3}, {"e", 20, 3}, {" ", 30, 3}, {"t", 40, 3}}},
  };
  for (const auto& row : rows) {
    // A fresh TypeAhead for each row, so no typed run carries over from the row before.
    TypeAhead typed;
    std::optional<std::size_t> current = row.current;
    for (std::size_t k = 0; k < row.keys.size(); ++k) {
      const Key& key = row.keys[k];
      const auto chosen = typed.type(key.character, key.at_ms, kDemos, current);
      EXPECT_EQ(chosen, key.chosen) << row.what << ", key " << k;
      // Current moves only when a key chose something, so a key that matched nothing leaves the
      // list where it was.
      if (chosen) current = chosen;
    }
  }
}

TEST(TypeAhead, AnEmptyListChoosesNothing) {
  TypeAhead typed;
  EXPECT_EQ(typed.type("a", 0, {}, std::nullopt), std::nullopt);
  // Typing still starts a search even though nothing matched.
  EXPECT_TRUE(typed.searching());
}

}  // namespace
