/*
 * Checks parse_semver against version strings: a plain triple, triples with pre-release and build
 * parts, and a table of strings it must refuse.
 */
#include <gtest/gtest.h>

#include "config/semver.hpp"

using brevino::config::parse_semver;
using brevino::config::SemVer;

TEST(SemVer, ParsesPlainVersion) {
  auto v = parse_semver("0.2.0");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, (SemVer{0, 2, 0, "", ""}));
  EXPECT_EQ(parse_semver("10.20.30")->patch, 30u);
}

TEST(SemVer, PreReleaseAndBuild) {
  auto v = parse_semver("1.2.3-alpha.1+build.5-x");
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_EQ(v->pre_release, "alpha.1");
  EXPECT_EQ(v->build_metadata, "build.5-x");
  EXPECT_EQ(v->to_string(), "1.2.3-alpha.1+build.5-x");
  EXPECT_EQ(parse_semver("1.2.3+001")->build_metadata, "001");  // build ids may have leading zeros
  EXPECT_EQ(parse_semver("1.2.3-0")->pre_release, "0");
  EXPECT_EQ(parse_semver("1.2.3-x-y")->pre_release, "x-y");
}

TEST(SemVer, Rejects) {
  // The refusals cover missing or extra parts, leading zeros in a number or in a numeric
  // pre-release id, empty or badly formed ids, surrounding spaces, a second '+', and a major too
  // large for its field.
  for (auto bad : {"",           "0",         "0.2",    "0.2.",    ".2.0",   "00.2.0",    "0.02.0",
                   "0.2.00",     "01.2.3",    "a.b.c",  "0.2.0.1", "0.2.0-", "0.2.0+",    "0.2.0-01",
                   "0.2.0-a..b", "0.2.0-a_b", " 0.2.0", "0.2.0 ",  "-0.2.0", "0.2.0+a+b", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad).ok()) << bad;
}
