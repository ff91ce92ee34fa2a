// The two built-in tables: the same 70 keys in the same order and the program's own after
// them, the short texts as the program shows them, every text in use present, captions that fit
// their buttons, Windows-1252 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "text/Cp1252.h"
#include "text/Sites.h"
#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

// The first 70 keys in the order both tables must hold them. They are compared position by
// position, so a key inserted or moved here shifts the expected place of those after it; a new key
// belongs at the end of kAddedKeys instead. More than 70 strings will not compile, but fewer will,
// and leave null pointers at the end.
const char* const kKeys[70] = {
    "[txt_info_gamerules_head]",
    "[txt_info_gamerules_body]",
    "[txt_info_compoinfo_head]",
    "[txt_info_compoinfo_body]",
    "[txt_info_comporules_head]",
    "[txt_info_comporules_body]",
    "[txt_info_ovuno_head]",
    "[txt_info_ovuno_body]",
    "[ok]",
    "[cancel]",
    "[yes]",
    "[no]",
    "[regquery_head]",
    "[regquery_body]",
    "[reg_head_begin]",
    "[reg_head_end]",
    "[reg_body]",
    "[reg_newuser_btn]",
    "[reg_sending_btn]",
    "[reg_again_btn]",
    "[reg_user_grp]",
    "[reg_passwd_grp]",
    "[regok_head]",
    "[regok_body]",
    "[mnu_game]",
    "[mnu_game_new]",
    "[mnu_game_start]",
    "[mnu_game_quit]",
    "[mnu_info]",
    "[mnu_info_gamerules]",
    "[mnu_info_compoinfo]",
    "[mnu_info_comporules]",
    "[mnu_info_ovuno]",
    "[mnu_inet]",
    "[mnu_inet_reg]",
    "[mnu_inet_send]",
    "[mnu_inet_ovuno]",
    "[mnu_inet_client]",
    "[mnu_settings]",
    "[mnu_settings_mus_on]",
    "[mnu_settings_mus_off]",
    "[mnu_settings_sfx_on]",
    "[mnu_settings_sfx_off]",
    "[mnu_lang]",
    "[mnu_lang_eng]",
    "[mnu_lang_fin]",
    "[mnu_lang_swe]",
    "[bgrp_gamerules]",
    "[bgrp_compoinfo]",
    "[bgrp_comporules]",
    "[bgrp_reg]",
    "[bgrp_send]",
    "[bgrp_ovunowww]",
    "[bgrp_clientwww]",
    "[sendgame_head]",
    "[sendgame_body]",
    "[sendgame_sender]",
    "[sendgame_recipient]",
    "[sendgame_send]",
    "[sent_head]",
    "[sent_body]",
    "[sponsor_head]",
    "[sponsor_body]",
    "[sponsor_now]",
    "[sponsor_more]",
    "[sponsor_later]",
    "[sponsor_more_body]",
    "[space_continue]",
    "[choose_team]",
    "[bgrp_clientwww2]",
};

// Keys nothing looks up; their texts are not needed.
bool unused(const std::string& key) {
    // rfind with start position 0 can match only at the very beginning, so it is a prefix test:
    // "[sponsor_" covers all six sponsor keys, while "[space_continue]" has to be named itself.
    return key == "[mnu_info_comporules]" || key == "[mnu_lang_fin]" ||
           key == "[bgrp_comporules]" || key.rfind("[sponsor_", 0) == 0 ||
           key == "[space_continue]" || key == "[choose_team]";
}

// Long texts shown in dialogs and message boxes, broken with CR LF.
bool dialogText(const std::string& key) { return key.find("_body]") != std::string::npos; }

// Gives a table's entries in the order the parser stores them, so tests can check positions, which
// lookup by key would not show.
std::vector<text::TextEntry> parsed(const char* table) {
    std::vector<text::TextEntry> entries;
    // EXPECT and not ASSERT, since ASSERT returns without a value and needs a void function. After
    // a failed parse the caller still runs, with whatever entries were stored, so it must check
    // the size before indexing.
    EXPECT_TRUE(text::parseTextTable(table, entries));
    return entries;
}

// Turns an expected text, written in UTF-8 in this source, into the bytes the tables hold, so the
// comparison is byte for byte. For example "ä" is the two bytes C3 A4 in UTF-8 and becomes the
// single byte E4. The string literals must therefore reach the compiled test as UTF-8.
std::string cp1252(const char* utf8) {
    std::string out;
    EXPECT_TRUE(text::utf8ToCp1252Strict(utf8, out)) << utf8;
    return out;
}

// Keys added after the original 70, in order.
const char* const kAddedKeys[] = {
    "[reg_fail_unreachable]", "[reg_fail_timeout]",  "[reg_fail_server]",   "[reg_fail_member]",
    "[reg_fail_password]",    "[field_chars_head]",  "[field_chars_begin]", "[field_chars_end]",
    "[mnu_game_fullscreen]",  "[gameover_head]",     "[gameover_money]",    "[browser_fail_body]",
    "[browser_fail_head]",    "[sendpage_head]",     "[sendpage_body]",     "[reg_fail_cancelled]",
    "[reg_no_best]",          "[reg_proof_verified]", "[reg_proof_none]",    "[reg_proof_unanswered]",
    "[reg_proof_busy]",       "[reg_proof_refused]", "[reg_why_unreadable]", "[reg_why_version]",
    "[reg_why_replay]",       "[reg_why_score]",     "[reg_why_time]",      "[reg_why_limits]",
    "[reg_why_link]",         "[reg_why_ticket]",    "[reg_why_other]"};

// Pins which table stands at which index, then parses each one and compares its keys by position,
// first against kKeys and then against kAddedKeys.
TEST(BuiltInTables, BothHoldThe70KeysInOrderThenTheAddedOnes) {
    EXPECT_EQ(text::textTables[0], text::englishTable);
    EXPECT_EQ(text::textTables[1], text::swedishTable);
    // Taken from the array, so a key appended to kAddedKeys raises the expected total by itself.
    // With the 31 keys there now, each table must have 101 entries, the last at index 100.
    const std::size_t added = std::size(kAddedKeys);
    for (const char* table : {text::englishTable, text::swedishTable}) {
        const std::vector<text::TextEntry> entries = parsed(table);
        // ASSERT, because the loops below index up to 70 + added - 1 and would read past the end
        // of a shorter list.
        ASSERT_EQ(entries.size(), 70u + added);
        for (std::size_t i = 0; i < 70; ++i) EXPECT_EQ(entries[i].key, kKeys[i]) << i;
        // Added keys follow the first 70 without a gap: "[reg_fail_unreachable]" is expected at
        // index 70 and "[reg_why_other]" at index 100.
        for (std::size_t i = 0; i < added; ++i) EXPECT_EQ(entries[70 + i].key, kAddedKeys[i]);
    }
}

// Looks up each listed key in both languages through TextTable, the way a text is fetched by key,
// and compares the whole text. Web addresses and the long bodies have tests of their own below.
TEST(BuiltInTables, ShortTextsReadAsTheProgramShowsThem) {
    struct Case {
        const char* key;
        const char* english;  // UTF-8 here; the tables hold Windows-1252
        const char* swedish;
    };
    // A wording used under several keys is repeated for each, as "How to play" is for three,
    // because the tables store them separately and a change to one would leave the others behind.
    const Case cases[] = {
        {"[txt_info_gamerules_head]", "How to play", "Spelinstruktioner"},
        {"[mnu_info_gamerules]", "How to play", "Spelinstruktioner"},
        {"[bgrp_gamerules]", "How to play", "Spelinstruktioner"},
        {"[txt_info_compoinfo_head]", "Info about competition", "Tävlingsinformation"},
        {"[mnu_info_compoinfo]", "Info about competition", "Tävlingsinformation"},
        {"[bgrp_compoinfo]", "Info about\ncompetition", "Tävlings-\ninformation"},
        {"[txt_info_comporules_head]", "Rules of competition", "Tävlingsregler"},
        {"[txt_info_comporules_body]", "", ""},
        {"[ok]", "OK", "OK"},
        {"[cancel]", "Cancel", "Avbryt"},
        {"[yes]", "Yes", "Ja"},
        {"[no]", "No", "Nej"},
        {"[regquery_head]", "Register your score", "Registrera poäng"},
        {"[regquery_body]",
         "Do you want to register your score and join in the competition? (requires Internet "
         "connection)",
         "Vill du registrera din poäng och vara med och tävla? (kräver Internetanslutning)"},
        {"[reg_head_begin]", "Register your score (", "Registrera din poäng ("},
        {"[reg_head_end]", ")", ")"},
        {"[reg_newuser_btn]", "New User", "Ny användare"},
        {"[reg_sending_btn]", "Sending...", "Skickar..."},
        {"[reg_again_btn]", "Try again", "Försök igen"},
        {"[reg_user_grp]", "Username (e-mail address)", "Användarnamn (e-postadress)"},
        {"[reg_passwd_grp]", "Password", "Lösenord"},
        {"[regok_head]", "Reg OK", "Tack för din registrering!"},
        {"[mnu_game]", "Game", "Spel"},
        {"[mnu_game_new]", "New game (F1)", "Nytt spel (F1)"},
        {"[mnu_game_start]", "Start game (space)", "Starta spel (mellanslag)"},
        {"[mnu_game_quit]", "Quit (Alt+F4)", "Avsluta (Alt+F4)"},
        {"[mnu_info]", "Info", "Info"},
        {"[mnu_inet]", "Internet", "Internet"},
        {"[mnu_inet_reg]", "Register score", "Registrera poäng"},
        {"[bgrp_reg]", "Register score", "Registrera poäng"},
        {"[mnu_inet_send]", "Send the game to a friend", "Skicka spelet till en vän"},
        {"[sendgame_head]", "Send the game to a friend", "Skicka spelet till en vän"},
        {"[bgrp_send]", "Send the game\nto a friend", "Skicka spelet\ntill en vän"},
        {"[mnu_inet_client]", "Corvane competition", "Tävla med Corvane"},
        {"[bgrp_clientwww]", "Corvane competition", "Tävla med Corvane"},
        {"[mnu_settings]", "Settings", "Inställningar"},
        {"[mnu_settings_mus_on]", "Music On", "Musik På"},
        {"[mnu_settings_mus_off]", "Music Off", "Musik Av"},
        {"[mnu_settings_sfx_on]", "Sound Fx On", "Ljudeffekter På"},
        {"[mnu_settings_sfx_off]", "Sound Fx Off", "Ljudeffekter Av"},
        {"[mnu_lang]", "Language", "Language"},
        {"[mnu_lang_eng]", "English", "English"},
        {"[mnu_lang_swe]", "Swedish", "Swedish"},
        {"[sendgame_sender]", "Your e-mail address (sender):", "Din e-postadress (avsändare):"},
        {"[sendgame_recipient]",
         "Your friend's e-mail address (recipient):", "Din väns e-postadress (mottagare):"},
        {"[sendgame_send]", "Send", "Skicka"},
        {"[sent_head]", "The game has been sent", "Spelet är nu skickat"},
        {"[sent_body]", "Do you want to send the game to more friends now?",
         "Vill du skicka spelet till fler vänner nu?"},
        {"[field_chars_head]", "Characters the game cannot send",
         "Tecken som spelet inte kan skicka"},
    };
    // One TextTable per language, so both stay loaded and each case can check them side by side.
    text::TextTable english, swedish;
    ASSERT_TRUE(english.setLanguage(text::englishTable));
    ASSERT_TRUE(swedish.setLanguage(text::swedishTable));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The std::string on the right makes this compare the characters; two plain char pointers
        // would be compared by address.
        EXPECT_EQ(english.lookup(c.key), cp1252(c.english));
        EXPECT_EQ(swedish.lookup(c.key), cp1252(c.swedish));
    }
    // The bytes themselves: Windows-1252, not UTF-8.
    EXPECT_STREQ(swedish.lookup("[mnu_settings]"), "Inst\xE4llningar");
    // These expected bytes are spelled out and do not pass through cp1252(), so they hold even if
    // the converter changes. A hex escape swallows every hex digit after it: here the "s" ends
    // \xF6, but a following letter from a to f would need the literal split in two.
    EXPECT_STREQ(swedish.lookup("[reg_passwd_grp]"), "L\xF6senord");
    EXPECT_STREQ(swedish.lookup("[mnu_settings_mus_on]"), "Musik P\xE5");
}

// Compares the address texts with the constants in text/Sites.h, so a change of address there
// fails here until both tables follow it.
TEST(BuiltInTables, WebAddressesComeFromOnePlace) {
    text::TextTable english, swedish;
    ASSERT_TRUE(english.setLanguage(text::englishTable));
    ASSERT_TRUE(swedish.setLanguage(text::swedishTable));
    const std::string maker(text::kMakerSite);
    // The list holds pointers, so the loop visits the two loaded tables themselves and not copies.
    for (text::TextTable* t : {&english, &swedish}) {
        EXPECT_EQ(t->lookup("[mnu_inet_ovuno]"), maker);
        EXPECT_EQ(t->lookup("[bgrp_ovunowww]"), maker);
        EXPECT_EQ(t->lookup("[bgrp_clientwww2]"), std::string(text::kChannelSite));
    }
    // The heading and the menu item must be exactly the language's word, a space and the address:
    // "About " in English, "Om " in Swedish.
    EXPECT_EQ(english.lookup("[txt_info_ovuno_head]"), "About " + maker);
    EXPECT_EQ(english.lookup("[mnu_info_ovuno]"), "About " + maker);
    EXPECT_EQ(swedish.lookup("[txt_info_ovuno_head]"), "Om " + maker);
    EXPECT_EQ(swedish.lookup("[mnu_info_ovuno]"), "Om " + maker);
    EXPECT_NE(std::string(english.lookup("[txt_info_compoinfo_body]")).find(maker),
              std::string::npos);
}

// Walks every entry of both tables and picks the checks by the form of the key: "[bgrp_" marks a
// button caption, "_body]" a dialog text, and the rest must be a single line.
TEST(BuiltInTables, EveryTextInUseIsWrittenAndFitsWhereItIsShown) {
    for (const char* table : {text::englishTable, text::swedishTable}) {
        SCOPED_TRACE(table == text::englishTable ? "English" : "Swedish");
        for (const text::TextEntry& e : parsed(table)) {
            SCOPED_TRACE(e.key);
            // Only the check for emptiness is waived for these keys; the length, line break and
            // byte checks below still apply to them.
            if (!unused(e.key) && e.key != "[txt_info_comporules_body]") {
                EXPECT_FALSE(e.text.empty());
            }
            if (e.key.rfind("[bgrp_", 0) == 0) {
                // At most 49 bytes, line feed included. Windows-1252 uses one byte per character,
                // so this is also the number of characters: "Send the game\nto a friend" counts 13
                // + 1 + 11 = 25.
                EXPECT_LT(e.text.size(), 50u);  // a longer caption shows "caption to long"
                // Captions break their lines with a bare LF, unlike dialog texts, so a CR has no
                // place in them.
                EXPECT_EQ(e.text.find('\r'), std::string::npos);
            }
            // These two captions are laid out on two lines, so exactly one LF is required.
            if (e.key == "[bgrp_compoinfo]" || e.key == "[bgrp_send]") {
                EXPECT_EQ(std::count(e.text.begin(), e.text.end(), '\n'), 1);
            }
            if (dialogText(e.key)) {
                // Dialog and message texts break lines with CR LF pairs only.
                for (std::size_t i = e.text.find('\n'); i != std::string::npos;
                     i = e.text.find('\n', i + 1)) {
                    // The test i > 0 comes first so that a text starting with LF fails without
                    // reading index -1. In "a\r\nb" the LF is at 2 and a CR at 1, which passes; in
                    // "a\nb" the byte before the LF is "a", which fails.
                    EXPECT_TRUE(i > 0 && e.text[i - 1] == '\r') << "lone LF at " << i;
                }
            } else if (e.key.rfind("[bgrp_", 0) != 0) {
                // What is neither dialog text nor button caption, such as menu items, headings and
                // field labels, must stay on one line.
                EXPECT_EQ(e.text.find_first_of("\r\n"), std::string::npos);
            }
            // Must be unsigned: where char is signed, the byte E4 would read as -28 and fail the
            // test against 0x20.
            for (unsigned char b : e.text) {
                // No control bytes besides CR and LF, and none of the five bytes that
                // Windows-1252 leaves undefined.
                EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << int(b);
                EXPECT_TRUE(b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D);
            }
            // UTF-8 encodings of the Swedish letters would show as two wrong characters.
            EXPECT_EQ(e.text.find("\xC3"), std::string::npos);
        }
    }
}

// The long bodies are checked by size and by a few landmarks, not word for word, so they can be
// reworded within these limits.
TEST(BuiltInTables, TheLongTextsAreThere) {
    text::TextTable english, swedish;
    ASSERT_TRUE(english.setLanguage(text::englishTable));
    ASSERT_TRUE(swedish.setLanguage(text::swedishTable));
    for (text::TextTable* t : {&english, &swedish}) {
        const std::string rules = t->lookup("[txt_info_gamerules_body]");
        EXPECT_GT(rules.size(), 1000u);
        EXPECT_LT(rules.size(), 2000u);  // with the full-screen and gamepad paragraphs
        EXPECT_NE(rules.find("\r\n\r\n"), std::string::npos);  // paragraphs
        // The two names are spelled the same in both languages, so one check serves both tables.
        EXPECT_NE(rules.find("Grumbo"), std::string::npos);
        EXPECT_NE(rules.find("Lunetta"), std::string::npos);
        EXPECT_NE(std::string(t->lookup("[regok_body]")).find(std::string(text::kMakerSite)),
                  std::string::npos);
    }
    // The English competition note ends with blank lines.
    const std::string note = english.lookup("[txt_info_compoinfo_body]");
    // The last four bytes must be two CR LF pairs. A note shorter than four bytes would make the
    // unsigned subtraction wrap, and substr would then throw, which also fails the test.
    EXPECT_EQ(note.substr(note.size() - 4), "\r\n\r\n");
    EXPECT_NE(note.find("Sweden"), std::string::npos);
}

}  // namespace
}  // namespace zavelle::testing
