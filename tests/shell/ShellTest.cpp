// The shell around the game: language at start-up and from the menu, the new-best check
// and its dialogs, registration only after a game, switches, information, quit, play time.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/SoundDevice.h"
#include "ui/Templates.h"
#include "sim/SimFixture.h"
#include "text/RegistryStore.h"
#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

using namespace platform;

std::string textIn(const char* table, const std::string& key) {
    std::vector<TextEntry> entries;
    parseTextTable(table, entries);
    for (const TextEntry& e : entries)
        if (e.key == key) return e.text;
    return {};
}

class ShellTest : public SimTest {
  protected:
    void bootWithLanguage(std::int32_t language, bool stored) {
        sim.reset();
        sim = std::make_unique<Simulator>(5);
        if (stored) {
            RegistryStore store;
            ASSERT_TRUE(store.open(kProgramKeyPath));
            store.writeDword(kLanguageValue, language);
        }
        sim->startUp();
    }
    std::string menuNewGameText() { return shell().engine().textTable.lookup("[mnu_game_new]"); }
    // Ends the running game with the money at `tenths`: the last chance is lost.
    void loseWith(std::int32_t tenths) {
        game().scoreTenths = tenths;
        game().chancesCounter->set(1);
        clearTables();
        game().position = 0;
        seat(2, 1, 300);
        TraceRecord r = pass();
        ASSERT_TRUE(r.gameOver);
    }
    std::vector<int> opened() { return sim->dialogs().opened(); }
    int openedCount(int id) {
        auto v = opened();
        return static_cast<int>(std::count(v.begin(), v.end(), id));
    }
};

TEST_F(ShellTest, LanguageAtStartUp) {
    const std::string english = textIn(englishTable, "[mnu_game_new]");
    const std::string swedish = textIn(swedishTable, "[mnu_game_new]");
    ASSERT_NE(english, swedish);
    struct Case {
        bool stored;
        std::int32_t value;
        const std::string& expected;
    } const cases[] = {
        {false, 0, swedish}, {true, 0, swedish}, {true, 1, english}, {true, 7, english}};
    for (const Case& c : cases) {
        bootWithLanguage(c.value, c.stored);
        EXPECT_EQ(menuNewGameText(), c.expected) << c.stored << " " << c.value;
    }
}

TEST_F(ShellTest, LanguageCommandsSwitchAndAreStored) {
    bootWithLanguage(0, false);
    sim->postCommand(40025);
    pass();
    EXPECT_EQ(menuNewGameText(), textIn(englishTable, "[mnu_game_new]"));
    EXPECT_EQ(shell().registry().readDword(kLanguageValue), 1);
    sim->postCommand(40026);
    pass();
    EXPECT_EQ(menuNewGameText(), textIn(swedishTable, "[mnu_game_new]"));
    EXPECT_EQ(shell().registry().readDword(kLanguageValue), 0);
}

TEST_F(ShellTest, NewBestAsksOnceOverTheInterludeAndYesOpensTheRegistration) {
    startPlaying(8);
    std::string error;
    ASSERT_TRUE(sim->dialogs().parse("135 press 6\n", error)) << error;
    loseWith(250);
    // Not while the bar stands still.
    for (int i = 0; i < 30; ++i) {
        pass();
        ASSERT_EQ(openedCount(kRegisterQueryDialogId), 0) << i;
    }
    const std::size_t before = opened().size();
    ASSERT_GT(runUntil([&](const TraceRecord&) { return opened().size() > before; }, 5), 0);
    // The question and, in the same pass, the registration dialog it asked for.
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0], kRegisterQueryDialogId);
    EXPECT_EQ(opened()[1], kRegistrationDialogId);
    EXPECT_EQ(shell().bestScore().get(), 25);
    EXPECT_STREQ(sim->snapshot().screen, "interlude");
    // It fires once per finished game.
    run(60);
    EXPECT_EQ(openedCount(kRegisterQueryDialogId), 1);
}

TEST_F(ShellTest, NoAnswerLeavesTheInterludeStillFor21Frames) {
    startPlaying(9);
    loseWith(120);  // no dialog answers: the question gets "no" (Cancel)
    ASSERT_GT(
        runUntil([&](const TraceRecord&) { return openedCount(kRegisterQueryDialogId) > 0; }, 40),
        0);
    EXPECT_EQ(openedCount(kRegistrationDialogId), 0);
    EXPECT_TRUE(game().interludeScreen.held);
    // A key in the held frames is ignored; the interlude stays.
    tap(VK_SPACE);
    int held = 1;
    while (pass().held && held < 60) ++held;
    EXPECT_EQ(held, 20);  // hold 20: the rules run again from the 21st frame on
    EXPECT_STREQ(sim->snapshot().screen, "interlude");
    run(5);
    EXPECT_STREQ(sim->snapshot().screen, "interlude");
    tap(VK_SPACE);
    pass();
    EXPECT_STREQ(sim->snapshot().screen, "title");
}

TEST_F(ShellTest, GamesThatDoNotBeatTheBestAskNothing) {
    startPlaying(10);
    loseWith(0);
    run(60);
    EXPECT_EQ(openedCount(kRegisterQueryDialogId), 0);
    EXPECT_EQ(shell().bestScore().get(), 0);
}

TEST_F(ShellTest, RegistrationCommandOnlyAfterAGameWithABest) {
    startPlaying(11);
    sim->postCommand(40007);  // during play: nothing
    pass();
    EXPECT_EQ(openedCount(kRegistrationDialogId), 0);
    EXPECT_FALSE(shell().state().registrationRequested);

    sim->postCommand(40001);  // back to the title: a game is over, but no best yet
    pass();
    sim->postCommand(40007);
    pass();
    EXPECT_EQ(openedCount(kRegistrationDialogId), 0);
    EXPECT_FALSE(shell().state().registrationRequested);

    shell().bestScore().set(12);
    sim->postCommand(40007);
    pass();
    EXPECT_EQ(openedCount(kRegistrationDialogId), 1);
    EXPECT_FALSE(shell().state().registrationRequested);
}

TEST_F(ShellTest, InformationCommandsOpenTheDialogWithTheirTexts) {
    struct Case {
        std::uint16_t command;
        const char* heading;
    } const cases[] = {{40002, "[txt_info_gamerules_head]"},
                       {40030, "[txt_info_compoinfo_head]"},
                       {40006, "[txt_info_ovuno_head]"}};
    boot(12);
    for (const Case& c : cases) {
        const int before = openedCount(kInfoDialogId);
        sim->postCommand(c.command);
        pass();
        EXPECT_EQ(openedCount(kInfoDialogId), before + 1) << c.command;
        EXPECT_STREQ(shell().state().infoHeading, shell().engine().textTable.lookup(c.heading));
        EXPECT_FALSE(shell().state().infoPending);
    }
}

TEST_F(ShellTest, MusicAndEffectsSwitches) {
    startPlaying(13);
    sim->postCommand(40035);
    pass();
    EXPECT_FALSE(shell().state().effectsEnabled);
    pass();
    EXPECT_TRUE(shell().engine().soundDevice.muted);
    EXPECT_FALSE(BarGame::ambienceStarted);
    sim->postCommand(40034);
    pass();
    pass();
    EXPECT_FALSE(shell().engine().soundDevice.muted);
    EXPECT_TRUE(BarGame::ambienceStarted);  // restarted on the play screen
    sim->postCommand(40033);
    pass();
    EXPECT_FALSE(shell().state().musicEnabled);
    sim->postCommand(40032);
    pass();
    EXPECT_TRUE(shell().state().musicEnabled);
}

TEST_F(ShellTest, QuitEndsTheLoopAndThePlayTimeIsWrittenBack) {
    sim.reset();
    sim = std::make_unique<Simulator>(14);
    {
        RegistryStore store;
        ASSERT_TRUE(store.open(kProgramKeyPath));
        store.writeDword(kTimeValue, 4242);
    }
    sim->startUp();
    run(3);
    sim->postCommand(40024);
    EXPECT_TRUE(sim->step());  // the pass that takes the command
    EXPECT_FALSE(sim->step());
    sim->shutDown();
    RegistryStore store;
    ASSERT_TRUE(store.open(kProgramKeyPath));
    EXPECT_EQ(store.readDword(kTimeValue), 4242);
}

TEST_F(ShellTest, ThePlayTimeIsAddedToTheTimeStoredAtExit) {
    sim.reset();
    sim = std::make_unique<Simulator>(14);
    RegistryStore other;  // another copy of the program on the same settings
    ASSERT_TRUE(other.open(kProgramKeyPath));
    other.writeDword(kTimeValue, 4242);
    sim->startUp();
    run(3);
    other.writeDword(kTimeValue, 90000);  // it ends first and writes its own total
    sim->postCommand(40024);
    sim->step();
    sim->step();
    sim->shutDown();
    EXPECT_EQ(other.readDword(kTimeValue),
              90000 + static_cast<std::int32_t>(shell().playTimeThisRun()));
}

// ENTER reported down for the first `held` queries of it, as if held at start-up.
class EnterHeldAtStart : public headless::ScriptedKeys {
  public:
    explicit EnterHeldAtStart(int held) : held_(held) {}
    bool query(int vk) override {
        if (vk == VK_RETURN && held_ > 0) {
            --held_;
            return true;
        }
        return ScriptedKeys::query(vk);
    }
    int held_;
};

TEST_F(ShellTest, EnterHeldAtStartIsWaitedOutAndNotSeenAsAPress) {
    sim.reset();
    sim = std::make_unique<Simulator>(16);
    EnterHeldAtStart keys(50);
    services().keys = &keys;
    sim->startUp();
    EXPECT_EQ(keys.held_, 0);  // start-up waited until ENTER was up
    EXPECT_TRUE(sim->window().exists());
    run(10);
    EXPECT_FALSE(game().startRequested);
    EXPECT_STREQ(sim->snapshot().screen, "title");
    services().keys = &sim->keys();
}

TEST_F(ShellTest, UnknownCommandsDoNothing) {
    startPlaying(15);
    const TraceRecord before = sim->snapshot();
    for (std::uint16_t c : {std::uint16_t(40003), std::uint16_t(1), std::uint16_t(65535)}) {
        sim->postCommand(c);
        pass();
    }
    const TraceRecord after = sim->snapshot();
    EXPECT_STREQ(after.screen, "play");
    EXPECT_EQ(after.chances, before.chances);
    EXPECT_FALSE(shell().isClosed());
}

}  // namespace
}  // namespace zavelle::testing
