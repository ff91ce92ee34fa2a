// Parsing of table strings and lookup of keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

// Parses language tables written as one string of marked key and text pairs, and looks texts up by
// key. The parser tests check how the string is cut into entries and that a malformed one gives
// none. The lookup tests then load such strings through setLanguage, which replaces the table in
// force only when the whole string parses.
TEST(ParseTextTable, SplitsEntriesAtTheMarkers) {
    struct Case {
        const char* name;
        std::string table;
        std::vector<text::TextEntry> entries;
    };
    // A key runs to the first |str|, and its text to the next complete |key| or the end of the
    // string. So in "|key|[a|b]|str|x|y|k" the lone bars, and the unfinished marker at the end,
    // are ordinary characters.
    const Case cases[] = {
        {"one entry runs to the end", "|key|[a]|str|Alpha", {{"[a]", "Alpha"}}},
        {"empty text between entries", "|key|[a]|str||key|[b]|str|B", {{"[a]", ""}, {"[b]", "B"}}},
        {"empty last text", "|key|[a]|str|A|key|[b]|str|", {{"[a]", "A"}, {"[b]", ""}}},
        {"single bars belong to key and text", "|key|[a|b]|str|x|y|k", {{"[a|b]", "x|y|k"}}},
        {"line breaks and high bytes kept",
         "|key|[t]|str|one\r\ntwo\nthr\xE4\xE5",
         {{"[t]", "one\r\ntwo\nthr\xE4\xE5"}}},
        {"an empty key", "|key||str|nameless", {{"", "nameless"}}},
        {"a text may hold |str|", "|key|[a]|str|x|str|y", {{"[a]", "x|str|y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<text::TextEntry> got;
        ASSERT_TRUE(text::parseTextTable(c.table, got));
        // Stops the test on a count mismatch, before the loop could index past the shorter list.
        ASSERT_EQ(got.size(), c.entries.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.entries[i].key);
            EXPECT_EQ(got[i].text, c.entries[i].text);
        }
    }
}

TEST(ParseTextTable, RefusesMalformedStrings) {
    for (std::string_view table :
         {std::string_view(""), std::string_view("[a]|str|A"), std::string_view(" |key|[a]|str|A"),
          std::string_view("|key|[a]"), std::string_view("|key|[a]|str|A|key|[b]"),
          std::string_view("|key|[a]|st|A")}) {
        SCOPED_TRACE(table);
        // Starts with an entry so the test can see that a failed parse empties the output,
        // including entries parsed before the fault.
        std::vector<text::TextEntry> got{{"old", "old"}};
        EXPECT_FALSE(text::parseTextTable(table, got));
        EXPECT_TRUE(got.empty());
    }
}

TEST(TextTableLookup, MatchesKeysByteForByte) {
    text::TextTable table;
    // A miss gives this fixed text, not null, so the result can be shown directly.
    EXPECT_STREQ(table.lookup("[ok]"), "[translation missing]");  // nothing loaded yet
    ASSERT_TRUE(
        table.setLanguage("|key|[ok]|str|OK|key|[empty]|str||key|[x]|str|first"
                          "|key|[\xE4]|str|a-umlaut|key|[x]|str|second"));
    // Both [x] entries are counted; a duplicate key doesn't overwrite the earlier entry's place in
    // the count.
    EXPECT_EQ(table.size(), 5u);
    struct Case {
        const char* key;
        const char* text;
    };
    // No trimming, case folding or prefix matching: "[ok] " and "[o" both miss, and \xE4 differs
    // from \xC4. An entry with an empty text is a hit and returns "".
    for (Case c :
         {Case{"[ok]", "OK"}, Case{"ok", "[translation missing]"},
          Case{"[OK]", "[translation missing]"}, Case{"[ok] ", "[translation missing]"},
          Case{"[o", "[translation missing]"}, Case{"", "[translation missing]"},
          Case{"[empty]", ""}, Case{"[\xE4]", "a-umlaut"}, Case{"[\xC4]", "[translation missing]"},
          Case{"[x]", "second"}}) {  // of two equal keys the later wins
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(table.lookup(c.key), c.text);
    }
    EXPECT_STREQ(table.lookup(static_cast<const char*>(nullptr)), "[translation missing]");
    EXPECT_STREQ(table.lookup(std::string("[ok]")), "OK");
}

TEST(TextTableLookup, AMalformedTableKeepsTheLanguageInForce) {
    text::TextTable table;
    ASSERT_TRUE(table.setLanguage("|key|[ok]|str|OK"));
    // The first pair here is well formed, but the second lacks its |str|. Nothing is taken over,
    // so [ok] stays "OK" and doesn't become "Fine".
    EXPECT_FALSE(table.setLanguage("|key|[ok]|str|Fine|key|[broken]"));
    EXPECT_FALSE(table.setLanguage(""));
    EXPECT_STREQ(table.lookup("[ok]"), "OK");
    ASSERT_TRUE(table.setLanguage("|key|[yes]|str|Ja"));
    EXPECT_STREQ(table.lookup("[ok]"), "[translation missing]");  // the old pairs are gone
    EXPECT_STREQ(table.lookup("[yes]"), "Ja");
}

}  // namespace
}  // namespace zavelle::testing
