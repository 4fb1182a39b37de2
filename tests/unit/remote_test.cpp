// remote_test.cpp - the remote's commands, token, refusals and figures.
#include "keys.h"
#include "remote.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmora {
namespace {

TEST(RemoteCommandTest, OnlyTheWordsOfTheListAreCommands)
{
    // Each word maps to a key and a repeat count, so "faster10" is the same vk::Add as "faster"
    // with times 10 instead of 1.
    const std::pair<const char *, RemoteKey> words[] = {
        {"pause", {vk::Space, 1}},        {"faster", {vk::Add, 1}},
        {"slower", {vk::Subtract, 1}},    {"faster10", {vk::Add, 10}},
        {"slower10", {vk::Subtract, 10}}, {"pageup", {vk::Prior, 1}},
        {"pagedown", {vk::Next, 1}},      {"bookmark1", {vk::F1, 1}},
        {"bookmark2", {vk::F2, 1}},       {"bookmark3", {vk::F3, 1}},
    };
    for (const auto &[word, key] : words) {
        const auto command = remotecommand(word);
        // ASSERT rather than EXPECT, because the next lines dereference command and must not run
        // when it is empty.
        ASSERT_TRUE(command) << word;
        EXPECT_EQ(remotekey(*command).key, key.key) << word;
        EXPECT_EQ(remotekey(*command).times, key.times) << word;
    }
    // Matching is exact: case, surrounding blanks, a trailing newline or an extra digit each make
    // a word unknown.
    for (const char *other : {"", "Pause", "pause ", " pause", "pause\n", "faster100", "bookmark4",
                              "bookmark0", "quit", "{\"cmd\":\"pause\"}"})
        EXPECT_FALSE(remotecommand(other)) << other;
    // The explicit length 7 keeps the NUL and the x in the view; without it the view would end at
    // "pause" and be a valid command.
    EXPECT_FALSE(remotecommand(std::string_view("pause\0x", 7)));
    EXPECT_FALSE(remotecommand(std::string(kRemoteMessageMax + 1, 'a')));
}

TEST(RemoteTokenTest, TokensAre128BitsOfBase32AndNeverRepeat)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string t = newtoken();
        ASSERT_EQ(t.size(), 26u); // 130 bits of room for 128
        for (const char c : t)
            ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7')) << t;
        EXPECT_TRUE(seen.insert(t).second) << t;
    }
}

TEST(RemoteTokenTest, SameTokenComparesWholeTokens)
{
    EXPECT_TRUE(sametoken("abcdef", "abcdef"));
    EXPECT_FALSE(sametoken("abcdef", "abcdeg"));
    EXPECT_FALSE(sametoken("abcdef", "xbcdef"));
    // A prefix is unequal whichever side is the shorter one.
    EXPECT_FALSE(sametoken("abcdef", "abcde"));
    EXPECT_FALSE(sametoken("abcde", "abcdef"));
    EXPECT_FALSE(sametoken("", "a"));
    EXPECT_TRUE(sametoken("", ""));
}

TEST(RefusalsTest, TwentyInAMinuteIgnoreTheAddressForAMinute)
{
    Refusals r;
    // These 19 refusals fall at 1000, 1100 and so on up to 2800, all within one minute of the
    // twentieth at 3000.
    for (int i = 0; i < 19; ++i)
        EXPECT_FALSE(r.refuse("10.0.0.5", 1000 + i * 100)) << i;
    EXPECT_FALSE(r.ignored("10.0.0.5", 3000));
    EXPECT_TRUE(r.refuse("10.0.0.5", 3000)); // the twentieth
    EXPECT_TRUE(r.ignored("10.0.0.5", 3000));
    // The ignoring lasts 60'000 from the twentieth refusal at 3000, so 62'999 is its last moment
    // and 63'000 is already outside.
    EXPECT_TRUE(r.ignored("10.0.0.5", 62'999));
    EXPECT_FALSE(r.ignored("10.0.0.6", 3000)); // another address is not
    EXPECT_FALSE(r.ignored("10.0.0.5", 63'000));
    // Afterwards it starts counting from nothing.
    EXPECT_FALSE(r.refuse("10.0.0.5", 63'000));
}

TEST(RefusalsTest, RefusalsSpreadBeyondAMinuteAreForgiven)
{
    Refusals r;
    // One every four seconds: never 20 within one minute.
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(r.refuse("192.168.1.9", i * 4000LL)) << i;
    EXPECT_FALSE(r.ignored("192.168.1.9", 400'000));
}

TEST(RefusalsTest, ManyAddressesKeepTheTableBounded)
{
    Refusals r;
    // All 10'000 addresses come within 10 seconds, so none is a minute old and age alone cannot
    // keep the table small.
    for (int i = 0; i < 10'000; ++i)
        r.refuse("a" + std::to_string(i), i);
    EXPECT_LE(r.addresses(), 4096u);
}

TEST(RemoteFiguresTest, TheFiguresAreOneJsonObject)
{
    // The text is compared whole, which fixes the order of the keys, the lack of blanks, and that
    // only left is quoted.
    EXPECT_EQ(figuresjson(180, "1:12", 42, true),
              R"({"wpm":180,"left":"1:12","percent":42,"scrolling":true})");
    EXPECT_EQ(figuresjson(0, "0:00", 100, false),
              R"({"wpm":0,"left":"0:00","percent":100,"scrolling":false})");
}

} // namespace
} // namespace velmora
