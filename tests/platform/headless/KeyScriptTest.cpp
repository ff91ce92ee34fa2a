// The simulator's key script: parsing, errors with line numbers, and when events apply.
#include <gtest/gtest.h>

#include "platform/KeyState.h"
#include "platform/headless/KeyScript.h"

namespace zavelle::testing {
namespace {

using namespace platform;
using namespace platform::headless;

// Parses small key scripts and checks what comes of them: a refusal that names the line and the
// fault, a list of events in frame order, or the key states and commands that follow when the list
// is applied frame by frame. The frames are applied in rising order to one ScriptedKeys, so each
// step starts from the state the one before left.
TEST(KeyScriptTest, RejectsBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* needle;
    } cases[] = {
        {"5 SPACE down\n7 JUMP tap\n", "line 2: unknown key 'JUMP'"},
        {"x SPACE down", "line 1: bad frame number"},
        {"-3 SPACE down", "line 1: bad frame number"},
        {"3 SPACE hold", "unknown action 'hold'"},
        {"3 SPACE", "line 1: expected"},
        {"# fine\n\n3 command 70000", "line 3: bad command id"},
        {"3 space down", "unknown key 'space'"},
    };
    for (const Case& c : cases) {
        platform::headless::KeyScript script;
        std::string error;
        EXPECT_FALSE(script.parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.needle), std::string::npos) << c.text << " -> " << error;
        EXPECT_TRUE(script.events().empty());
    }
}

TEST(KeyScriptTest, CommentsBlankLinesAndOrder) {
    platform::headless::KeyScript script;
    std::string error;
    ASSERT_TRUE(script.parse(
        "# title\n9 RIGHT down # hold it\n\n  2 ENTER tap\r\n4 command 40001\n", error))
        << error;
    ASSERT_EQ(script.events().size(), 3u);
    // The text names frames 9, 2 and 4 in that order, and the events come out as 2, 4, 9. Leading
    // blanks and a CR before the line end are ignored.
    EXPECT_EQ(script.events()[0].frame, 2u);
    EXPECT_EQ(script.events()[0].value, kKeyReturn);
    EXPECT_EQ(script.events()[1].kind, platform::headless::ScriptEvent::Kind::Command);
    EXPECT_EQ(script.events()[1].value, 40001);
    EXPECT_EQ(script.events()[2].value, kKeyRight);
}

TEST(KeyScriptTest, TapIsDownForOnePollAndUpBeforeTheNext) {
    platform::headless::KeyScript script;
    std::string error;
    ASSERT_TRUE(script.parse("1 SPACE tap\n1 LEFT down\n3 LEFT up\n2 command 40028\n", error));
    platform::headless::ScriptedKeys keys;
    std::vector<int> commands;

    script.apply(0, keys, commands);
    EXPECT_FALSE(keys.isDown(kKeySpace));
    script.apply(1, keys, commands);
    EXPECT_TRUE(keys.isDown(kKeySpace));
    EXPECT_TRUE(keys.isDown(kKeyLeft));
    EXPECT_TRUE(keys.query(kKeySpace));
    EXPECT_TRUE(commands.empty());
    // No line of the script releases SPACE. The tap itself has it up again by frame 2, and the
    // query at frame 1 has already used up the press.
    script.apply(2, keys, commands);
    EXPECT_FALSE(keys.isDown(kKeySpace));
    EXPECT_FALSE(keys.query(kKeySpace));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], 40028);
    script.apply(3, keys, commands);
    EXPECT_FALSE(keys.isDown(kKeyLeft));
}

}  // namespace
}  // namespace zavelle::testing
