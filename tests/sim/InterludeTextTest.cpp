// A lost game says so on the interlude, with the final money, in the language in force; a
// finished day's interlude stays without words.
#include <gtest/gtest.h>

#include <string>

#include "engine/BitmapFont.h"
#include "sim/SimFixture.h"
#include "ui/CommandIds.h"

namespace zavelle::testing {
namespace {

// The interlude's first text row as the grid holds it (Windows-1252), trailing blanks cut.
std::string firstRow(Simulator& sim) {
    engine::BitmapFont* grid = BarGameProbe(*sim.shell().game()).interludeText();
    std::string row;
    for (std::int32_t c = 0; grid && c < grid->columns; ++c)
        row += static_cast<char>(grid->cell(c, 0));
    while (!row.empty() && (row.back() == ' ' || row.back() == '\0')) row.pop_back();
    return row;
}

TEST(InterludeText, ALostGameShowsGameOverAndTheMoneyInTheGamesLanguage) {
    Simulator sim(7);
    platform::headless::KeyScript keys;
    std::string error;
    // Pours once for a little money, then lets the guests walk out three times.
    ASSERT_TRUE(keys.parse("5 SPACE tap\n60 SPACE down\n160 SPACE up\n", error)) << error;
    sim.setScript(keys);
    int pass = 0;
    while (pass < 3000 &&
           !(std::string(sim.snapshot().screen) == "interlude" && sim.snapshot().gameOver)) {
        sim.step();
        ++pass;
    }
    ASSERT_LT(pass, 3000) << "the game was not lost";
    sim.step();
    const std::int32_t money = sim.snapshot().money;
    ASSERT_GT(money, 0);
    const std::string swedish = firstRow(sim);
    EXPECT_NE(swedish.find("SPELET \xC4R SLUT"), std::string::npos) << swedish;
    EXPECT_NE(swedish.find("Slutsumma: " + std::to_string(money)), std::string::npos) << swedish;
    sim.postCommand(ui::kCmdEnglish);
    // The interlude may stand held a while (after the register question).
    for (int i = 0; i < 30; ++i) sim.step();
    ASSERT_EQ(std::string(sim.snapshot().screen), "interlude");
    ASSERT_TRUE(sim.shell().state().english);
    const std::string english = firstRow(sim);
    EXPECT_NE(english.find("GAME OVER"), std::string::npos) << english;
    EXPECT_NE(english.find("Final money: " + std::to_string(money)), std::string::npos) << english;
}

TEST(InterludeText, AFinishedDayShowsNoWords) {
    Simulator sim(7);
    platform::headless::KeyScript keys;
    std::string error;
    ASSERT_TRUE(keys.parse("5 SPACE tap\n", error)) << error;
    sim.setScript(keys);
    for (int i = 0; i < 40; ++i) sim.step();
    ASSERT_EQ(std::string(sim.snapshot().screen), "play");
    BarGameProbe(*sim.shell().game()).levelClock().runOut = true;
    int pass = 0;
    while (pass < 200 && std::string(sim.snapshot().screen) != "interlude") {
        sim.step();
        ++pass;
    }
    ASSERT_EQ(std::string(sim.snapshot().screen), "interlude");
    ASSERT_FALSE(sim.snapshot().gameOver);
    sim.step();
    EXPECT_EQ(firstRow(sim), "");
}

}  // namespace
}  // namespace zavelle::testing
