// Decoding what clients send: the game's form, queries, languages, addresses, cookies.
#include <gtest/gtest.h>

#include "gamecode/GameCode.h"
#include "proto/Cookies.h"
#include "proto/Language.h"
#include "proto/MailAddress.h"
#include "proto/Query.h"
#include "proto/RegistrationForm.h"
#include "proto/Verification.h"

namespace zavelle::server {
namespace {

// A form as an unchanged game would send it, used as the starting point of the tests below. The
// password holds "&" and "=", which would split the body if they were not encoded.
game::GameForm honestForm() {
    game::GameForm form;
    form.userName = "anna\xE5@example.se";  // Windows-1252, as the game sends it
    form.password = "hemligt&x=1";
    form.score = 123;
    form.playTimeAtBest = 61000;
    form.totalPlayTime = 900000;
    form.machineSpeed = 2210;
    form.systemDescription = "CPU INTEL PENTIUM Ver 4.10 Build 0";
    form.program = {3395655888u, 9485128u};
    form.computerId = "B4815E3C-5E0C-4EC6-84A3-406C97D63CFB";
    return form;
}

TEST(RegistrationFormTest, DecodesWhatTheGameBuilds) {
    game::FieldKey key = game::defaultFieldKey();
    RegistrationForm form;
    std::string error;
    ASSERT_TRUE(decodeRegistrationForm(game::buildGameForm(honestForm(), key), key, form, error))
        << error;
    EXPECT_EQ(form[FormField::UserName], "anna\xE5@example.se");
    // Not set in honestForm(): the game's own form builder puts the number in.
    EXPECT_EQ(form[FormField::GameId], "27");
    EXPECT_EQ(form[FormField::Password], "hemligt&x=1");
    EXPECT_EQ(form[FormField::Score], "123");
    EXPECT_EQ(form[FormField::PlayTimeAtBest], "61000");
    EXPECT_EQ(form[FormField::TotalPlayTime], "900000");
    EXPECT_EQ(form[FormField::System], "CPU INTEL PENTIUM Ver 4.10 Build 0");
    EXPECT_EQ(form[FormField::Checksum], "3395655888");
    // The score and the login joined without a separator.
    EXPECT_EQ(form[FormField::ScoreAndLogin], "123anna\xE5@example.se");
    // The score added to the program's size: 123 + 9485128 = 9485251.
    EXPECT_EQ(form[FormField::ScorePlusSize], "9485251");
    EXPECT_EQ(form[FormField::Reserved], "0");
    EXPECT_EQ(form[FormField::ReservedText3], "");

    // Another key gives other bytes: the server must use the game's key.
    game::FieldKey other{};
    // Decoding succeeds with the wrong key too. It checks the form's shape, so a wrong key shows
    // in the values and not as an error.
    ASSERT_TRUE(decodeRegistrationForm(game::buildGameForm(honestForm(), key), other, form, error));
    EXPECT_NE(form[FormField::UserName], "anna\xE5@example.se");
}

TEST(RegistrationFormTest, RefusesWhatIsNotTheGamesForm) {
    game::FieldKey key = game::defaultFieldKey();
    std::string good = game::buildGameForm(honestForm(), key);
    // Each case spoils one thing in a body that is otherwise good. Where f1 is replaced, the rest
    // is taken from one character after the "&" of "&f2=", because the new text brings its own
    // "&".
    struct Case {
        std::string body;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {good.substr(0, good.rfind("&fi=")), "fi missing"},
        {good + "&f4=00", "a field twice"},
        {good + "&zz=00", "an unknown field"},
        {"f1=6&" + good.substr(good.find("&f2=") + 1), "odd number of hex digits"},
        {"f1=GG&" + good.substr(good.find("&f2=") + 1), "not hexadecimal"},
        {"f1=%zz&" + good.substr(good.find("&f2=") + 1), "a broken percent escape"},
        {good.substr(0, good.find("&f2=")) + "&f2=2x" + good.substr(good.find("&f3=")),
         "f2 not a number"},
    };
    for (const Case& c : cases) {
        // A fresh form and an empty error for each case, so a message left by the case before
        // cannot pass for this one's.
        RegistrationForm form;
        std::string error;
        EXPECT_FALSE(decodeRegistrationForm(c.body, key, form, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(VerificationTest, JudgesTamperBuildAndAgreement) {
    game::FieldKey key = game::defaultFieldKey();
    // Sends a form through the game's builder and the server's decoder, then lets edit change
    // single decoded fields. Fields that the builder derives from others keep their old values
    // after an edit, and that is how the disagreements below arise.
    auto judge = [&](const game::GameForm& sent, void (*edit)(RegistrationForm&)) {
        RegistrationForm form;
        std::string error;
        EXPECT_TRUE(decodeRegistrationForm(game::buildGameForm(sent, key), key, form, error));
        if (edit) edit(form);
        // Stands in for the list of accepted builds: one checksum, with either of two sizes. The
        // second size is there for the wrap-around case.
        return judgeRegistration(form, 27, [](std::uint32_t checksum, std::uint32_t size) {
            return checksum == 3395655888u && (size == 9485128u || size == 4294967200u);
        });
    };
    Judgement honest = judge(honestForm(), nullptr);
    EXPECT_TRUE(honest.verified) << honest.reason;
    EXPECT_EQ(honest.score, 123);

    game::GameForm tampered = honestForm();
    tampered.tampered = true;
    Judgement caught = judge(tampered, nullptr);
    EXPECT_FALSE(caught.verified);
    // The tamper sign is carried by the score: 123 arrives as -123.
    EXPECT_EQ(caught.score, -123);
    EXPECT_EQ(caught.reason, "tamper sign");

    game::GameForm unknown = honestForm();
    // Changed before the form is built, so the sum in fb agrees with the new size and only the
    // list of builds can refuse it.
    unknown.program.size += 1;
    EXPECT_EQ(judge(unknown, nullptr).reason, "unknown build");

    // score + size past 2^31: the game's sum wraps in 32 bits, and still agrees.
    game::GameForm large = honestForm();
    // 4294967200 + 123 is 4294967323, which leaves 27 after the wrap at 2^32. A check in wider
    // numbers would find a disagreement here.
    large.program.size = 4294967200u;
    EXPECT_TRUE(judge(large, nullptr).verified) << judge(large, nullptr).reason;

    // The reasons also fix the order of the checks. A score of 999 contradicts both fa and fb, and
    // fa is reported; "12x" is called not a number before any comparison is made.
    struct Edit {
        void (*edit)(RegistrationForm&);
        const char* reason;
    } edits[] = {
        {[](RegistrationForm& f) { f[FormField::Score] = "999"; },
         "fa disagrees with score and login"},
        {[](RegistrationForm& f) { f[FormField::ScoreAndLogin] = "123bo@example.se"; },
         "fa disagrees with score and login"},
        {[](RegistrationForm& f) { f[FormField::ScorePlusSize] = "9485252"; },
         "fb disagrees with score and size"},
        {[](RegistrationForm& f) { f[FormField::Score] = "12x"; }, "score is not a number"},
        {[](RegistrationForm& f) { f[FormField::GameId] = "28"; }, "another game"},
        {[](RegistrationForm& f) { f[FormField::Size] = "-1"; },
         "checksum or size is not a number"},
    };
    for (const Edit& e : edits) {
        Judgement judged = judge(honestForm(), e.edit);
        EXPECT_FALSE(judged.verified) << e.reason;
        EXPECT_EQ(judged.reason, e.reason);
    }
}

TEST(QueryTest, DecodesPairsAndKeepsTheFirstValue) {
    // The three bad escapes are one cut short, one with a letter past f, and one with ":", the
    // character right after "9" in ASCII, which a loose digit test would let through.
    Query query =
        Query::parse("a=1&b=x+y%26z&a=2&&=nameless&c&bad=%4&d=%41%42&e=%4a%7e&bad=%4g&bad=%:0");
    EXPECT_EQ(query.value("a"), "1");
    // Repeated names are all kept and counted, though value() gives the first.
    EXPECT_EQ(query.count("a"), 2u);
    EXPECT_EQ(query.value("b"), "x y&z");
    // A name without "=" is present with an empty value, which differs from a name that is absent.
    EXPECT_TRUE(query.get("c").has_value());
    EXPECT_EQ(query.value("c"), "");
    EXPECT_FALSE(query.get("bad").has_value());
    // Pairs with a broken escape are dropped and counted. The empty pair and the one without a
    // name are not counted as malformed.
    EXPECT_EQ(query.malformed(), 3u);
    EXPECT_EQ(query.value("d"), "AB");
    EXPECT_EQ(query.value("e"), "J~");  // lower-case escapes too
    EXPECT_FALSE(query.get("").has_value());

    // The query ends at "#", so "top" must not become part of the login name.
    Query target = Query::fromTarget("/user/default.asp?loginname=anna%40example.se#top");
    EXPECT_EQ(target.value("loginname"), "anna@example.se");
    EXPECT_TRUE(Query::fromTarget("/healthz").pairs().empty());
}

TEST(QueryTest, RedactsSecretsForTheLog) {
    std::vector<std::string_view> secrets = {"loginpassword", "token"};
    EXPECT_EQ(
        redactTarget("/user/default.asp?loginname=a&loginpassword=hemligt&showable=1", secrets),
        "/user/default.asp?loginname=a&loginpassword=***&showable=1");
    // The name written with escapes is still the name.
    EXPECT_EQ(redactTarget("/x?login%70assword=hemligt", secrets), "/x?login%70assword=***");
    EXPECT_EQ(redactTarget("/reset?token=abc&lang=sv", secrets), "/reset?token=***&lang=sv");
    // A name that cannot be decoded cannot be compared with the list either, so its value is
    // hidden.
    EXPECT_EQ(redactTarget("/x?%zz=hemligt", secrets), "/x?%zz=***");
    EXPECT_EQ(redactTarget("/top", secrets), "/top");
    // What follows /proof/ is hidden although it is no parameter, and a query after it is still
    // treated by the usual rule.
    EXPECT_EQ(redactTarget("/proof/0f80f83c41e5", secrets), "/proof/***");
    EXPECT_EQ(redactTarget("/proof/0f80?token=1", secrets), "/proof/***?token=***");
}

TEST(LanguageTest, ParameterThenAcceptLanguage) {
    // A known parameter wins over the header; an unknown one, such as "de", leaves the choice to
    // the header. There the highest q among the supported languages decides: "de, en;q=0.5,
    // sv;q=0.7" gives Swedish. At equal q the first one wins, q=0 rules a language out, and
    // English is the fallback.
    struct Case {
        const char* parameter;
        const char* header;
        Language expected;
    } cases[] = {
        {"", "", Language::English},
        {"sv", "en", Language::Swedish},
        {"en", "sv", Language::English},
        {"", "sv-SE,sv;q=0.9,en;q=0.8", Language::Swedish},
        {"", "de, en;q=0.5, sv;q=0.7", Language::Swedish},
        {"", "en-GB, sv", Language::English},
        {"", "sv;q=0, en;q=0.1", Language::English},
        {"", "sv;q=bad, en;q=0.1", Language::English},
        {"", "fr", Language::English},
        {"de", "sv", Language::Swedish},
        {"svenska", "", Language::English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLanguage(c.parameter, c.header), c.expected)
            << c.parameter << " / " << c.header;
}

TEST(MailAddressTest, AcceptsAddressesAndRefusesTheRest) {
    for (const char* good :
         {"anna@example.se", "a.b+c@sub.example.com", "x@y.zz", "O'Brien@ex-ample.ie"})
        EXPECT_TRUE(isValidMailAddress(good)) << good;
    // The address with a line break matters most: placed in a mail header, it would add a Bcc line
    // of the sender's choosing.
    for (const char* bad : {"", "anna", "anna@", "@example.se", "anna@localhost", "a b@example.se",
                            "anna@example.se\r\nBcc: x@y.se", "a..b@example.se", ".a@example.se",
                            "anna@-example.se", "anna@example..se", "<a@b.se>", "anna@ex_ample.se",
                            "ann\xC3\xA5@example.se", "a@b@example.se"})
        EXPECT_FALSE(isValidMailAddress(bad)) << bad;
    // One character more than the 64 that a local part may have.
    EXPECT_FALSE(isValidMailAddress(std::string(65, 'a') + "@example.se"));
    // The key is in lower case, so spellings that differ in case alone lead to the same key.
    EXPECT_EQ(mailAddressKey("Anna@Example.SE"), "anna@example.se");
}

TEST(MailAddressTest, DisplayNames) {
    EXPECT_EQ(defaultDisplayName("anna@example.se"), "anna");
    // Cut after 16 characters.
    EXPECT_EQ(defaultDisplayName("a.very.long.local.part.indeed@example.se"), "a.very.long.loca");
    EXPECT_TRUE(isValidDisplayName("Anna Ö"));
    EXPECT_FALSE(isValidDisplayName(""));
    EXPECT_FALSE(isValidDisplayName("   "));
    EXPECT_FALSE(isValidDisplayName("tab\there"));
    EXPECT_FALSE(isValidDisplayName("\xC2\x85"));  // C1 control
    // In UTF-8 the byte E5 begins a sequence of three, and a space cannot continue it.
    EXPECT_FALSE(isValidDisplayName("bad \xE5 byte"));
    // 24 characters are the most that is accepted; this and the next line test both sides of the
    // limit.
    EXPECT_FALSE(isValidDisplayName(std::string(25, 'x')));
    EXPECT_TRUE(isValidDisplayName(std::string(24, 'x')));
}

TEST(CookieTest, FindsTheNamedCookie) {
    EXPECT_EQ(findCookie("a=1; zavelle_session=abc; b=2", "zavelle_session").value_or(""), "abc");
    // Quotes around a value are taken off.
    EXPECT_EQ(findCookie("zavelle_session=\"q\"", "zavelle_session").value_or(""), "q");
    // The whole name must match, not just its end.
    EXPECT_FALSE(findCookie("xzavelle_session=abc", "zavelle_session"));
    EXPECT_FALSE(findCookie("", "zavelle_session"));
    EXPECT_EQ(findCookie("a=1;b=2", "b").value_or(""), "2");
}

}  // namespace
}  // namespace zavelle::server
