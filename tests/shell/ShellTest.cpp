// The shell around the game: language at start-up and from the menu, the new-best check
// and its dialogs, registration only after a game, switches, information, quit, play time.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "audio/SoundDevice.h"
#include "platform/DialogSystem.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/headless/HeadlessAudio.h"
#include "shell/Commands.h"
#include "shell/PanelTable.h"
#include "sim/SimFixture.h"
#include "text/RegistryStore.h"
#include "text/TextTable.h"
#include "ui/CommandIds.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using namespace platform;

std::string textIn(const char* table, const std::string& key) {
    std::vector<text::TextEntry> entries;
    text::parseTextTable(table, entries);
    for (const text::TextEntry& e : entries)
        if (e.key == key) return e.text;
    return {};
}

class ShellTest : public SimTest {
  protected:
    void bootWithLanguage(std::int32_t language, bool stored) {
        sim.reset();
        sim = std::make_unique<sim::Simulator>(5);
        if (stored) {
            text::RegistryStore store;
            ASSERT_TRUE(store.open(text::kProgramKeyPath));
            store.writeDword(text::kLanguageValue, language);
        }
        sim->startUp();
    }
    std::string menuNewGameText() { return shell().engine().textTable.lookup("[mnu_game_new]"); }
    // Ends the running game with the money at `tenths`: the last chance is lost.
    void loseWith(std::int32_t tenths) {
        bar().scoreTenths = tenths;
        probe().chancesCounter().set(1);
        clearTables();
        bar().position = 0;
        seat(2, 1, 300);
        sim::TraceRecord r = pass();
        ASSERT_TRUE(r.gameOver);
    }
    std::vector<int> opened() { return sim->dialogs().opened(); }
    int openedCount(int id) {
        auto v = opened();
        return static_cast<int>(std::count(v.begin(), v.end(), id));
    }
};

TEST_F(ShellTest, LanguageAtStartUp) {
    const std::string english = textIn(text::englishTable, "[mnu_game_new]");
    const std::string swedish = textIn(text::swedishTable, "[mnu_game_new]");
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
    sim->postCommand(ui::kCmdEnglish);
    pass();
    EXPECT_EQ(menuNewGameText(), textIn(text::englishTable, "[mnu_game_new]"));
    EXPECT_EQ(shell().registry().readDword(text::kLanguageValue), 1);
    sim->postCommand(ui::kCmdSwedish);
    pass();
    EXPECT_EQ(menuNewGameText(), textIn(text::swedishTable, "[mnu_game_new]"));
    EXPECT_EQ(shell().registry().readDword(text::kLanguageValue), 0);
}

TEST_F(ShellTest, NewBestAsksOnceOverTheInterludeAndYesOpensTheRegistration) {
    startPlaying(8);
    std::string error;
    ASSERT_TRUE(sim->dialogs().parse("135 press 6\n", error)) << error;
    loseWith(250);
    // Not while the bar stands still.
    for (int i = 0; i < 30; ++i) {
        pass();
        ASSERT_EQ(openedCount(ui::kRegisterQueryDialogId), 0) << i;
    }
    const std::size_t before = opened().size();
    ASSERT_GT(runUntil([&](const sim::TraceRecord&) { return opened().size() > before; }, 5), 0);
    // The question and, in the same pass, the registration dialog it asked for.
    ASSERT_EQ(opened().size(), 2u);
    EXPECT_EQ(opened()[0], ui::kRegisterQueryDialogId);
    EXPECT_EQ(opened()[1], ui::kRegistrationDialogId);
    EXPECT_EQ(shell().bestScore().get(), 25);
    EXPECT_STREQ(sim->snapshot().screen, "interlude");
    // It fires once per finished game.
    run(60);
    EXPECT_EQ(openedCount(ui::kRegisterQueryDialogId), 1);
}

TEST_F(ShellTest, NoAnswerLeavesTheInterludeStillFor21Frames) {
    startPlaying(9);
    loseWith(120);  // no dialog answers: the question gets "no" (Cancel)
    ASSERT_GT(
        runUntil(
            [&](const sim::TraceRecord&) { return openedCount(ui::kRegisterQueryDialogId) > 0; },
            40),
        0);
    EXPECT_EQ(openedCount(ui::kRegistrationDialogId), 0);
    EXPECT_TRUE(probe().interludeScreen().held);
    // A key in the held frames is ignored; the interlude stays.
    tap(kKeySpace);
    int held = 1;
    while (pass().held && held < 60) ++held;
    // The pass after the question stands still (the game paused for the dialog), then hold
    // 20: the rules run again from the 21st frame on.
    EXPECT_EQ(held, 21);
    EXPECT_STREQ(sim->snapshot().screen, "interlude");
    run(5);
    EXPECT_STREQ(sim->snapshot().screen, "interlude");
    tap(kKeySpace);
    pass();
    EXPECT_STREQ(sim->snapshot().screen, "title");
}

TEST_F(ShellTest, GamesThatDoNotBeatTheBestAskNothing) {
    startPlaying(10);
    loseWith(0);
    run(60);
    EXPECT_EQ(openedCount(ui::kRegisterQueryDialogId), 0);
    EXPECT_EQ(shell().bestScore().get(), 0);
}

TEST_F(ShellTest, RegistrationCommandOnlyAfterAGameWithABest) {
    startPlaying(11);
    sim->postCommand(ui::kCmdRegister);  // during play: nothing
    pass();
    EXPECT_EQ(openedCount(ui::kRegistrationDialogId), 0);
    EXPECT_FALSE(shell().state().registrationRequested);

    sim->postCommand(ui::kCmdNewGame);  // back to the title: a game is over, but no best yet
    pass();
    std::string error;
    ASSERT_TRUE(sim->dialogs().parse("box ok\n", error));
    sim->postCommand(ui::kCmdRegister);
    pass();
    EXPECT_EQ(openedCount(ui::kRegistrationDialogId), 0);
    EXPECT_FALSE(shell().state().registrationRequested);
    EXPECT_EQ(sim->dialogs().remaining(), 0u);  // a box said there is no best score yet
    pass();                                     // the pass that stands still after the box

    shell().bestScore().set(12);
    sim->postCommand(ui::kCmdRegister);
    pass();
    EXPECT_EQ(openedCount(ui::kRegistrationDialogId), 1);
    EXPECT_FALSE(shell().state().registrationRequested);
}

TEST_F(ShellTest, InformationCommandsOpenTheDialogWithTheirTexts) {
    struct Case {
        std::uint16_t command;
        const char* heading;
    } const cases[] = {{ui::kCmdGameRules, "[txt_info_gamerules_head]"},
                       {ui::kCmdCompetitionInfo, "[txt_info_compoinfo_head]"},
                       {ui::kCmdInfoMaker, "[txt_info_ovuno_head]"}};
    boot(12);
    sim->dialogs().setAnswerLater(true);  // open until answered: its texts can be looked at
    for (const Case& c : cases) {
        const int before = openedCount(ui::kInfoDialogId);
        sim->postCommand(c.command);
        // The pass that took the command opens it; the one after the last dialog stands
        // still, and one taken there opens its dialog a pass later.
        for (int i = 0; i < 3 && openedCount(ui::kInfoDialogId) == before; ++i) pass();
        EXPECT_EQ(openedCount(ui::kInfoDialogId), before + 1) << c.command;
        EXPECT_STREQ(shell().state().infoHeading, shell().engine().textTable.lookup(c.heading));
        ASSERT_TRUE(sim->dialogs().answerOpenDialog());  // ESC closes it
        EXPECT_EQ(shell().state().infoHeading, nullptr);
        EXPECT_FALSE(shell().state().infoPending);
    }
}

TEST_F(ShellTest, MusicAndEffectsSwitches) {
    startPlaying(13);
    sim->postCommand(ui::kCmdEffectsOff);
    pass();
    EXPECT_FALSE(shell().state().switches.effectsEnabled);
    pass();
    EXPECT_TRUE(shell().engine().soundDevice.muted);
    EXPECT_FALSE(probe().ambienceStarted());
    sim->postCommand(ui::kCmdEffectsOn);
    pass();
    pass();
    EXPECT_FALSE(shell().engine().soundDevice.muted);
    EXPECT_TRUE(probe().ambienceStarted());  // restarted on the play screen
    sim->postCommand(ui::kCmdMusicOff);
    pass();
    EXPECT_FALSE(shell().state().switches.musicEnabled);
    sim->postCommand(ui::kCmdMusicOn);
    pass();
    EXPECT_TRUE(shell().state().switches.musicEnabled);
}

TEST_F(ShellTest, QuitEndsTheLoopAndThePlayTimeIsWrittenBack) {
    sim.reset();
    sim = std::make_unique<sim::Simulator>(14);
    {
        text::RegistryStore store;
        ASSERT_TRUE(store.open(text::kProgramKeyPath));
        store.writeDword(text::kTimeValue, 4242);
    }
    sim->startUp();
    run(3);
    sim->postCommand(ui::kCmdQuit);
    EXPECT_TRUE(sim->step());  // the pass that takes the command
    EXPECT_FALSE(sim->step());
    sim->shutDown();
    text::RegistryStore store;
    ASSERT_TRUE(store.open(text::kProgramKeyPath));
    EXPECT_EQ(store.readDword(text::kTimeValue), 4242);
}

TEST_F(ShellTest, ThePlayTimeIsAddedToTheTimeStoredAtExit) {
    sim.reset();
    sim = std::make_unique<Simulator>(14);
    text::RegistryStore other;  // another copy of the program on the same settings
    ASSERT_TRUE(other.open(text::kProgramKeyPath));
    other.writeDword(text::kTimeValue, 4242);
    sim->startUp();
    run(3);
    other.writeDword(text::kTimeValue, 90000);  // it ends first and writes its own total
    sim->postCommand(ui::kCmdQuit);
    sim->step();
    sim->step();
    sim->shutDown();
    EXPECT_EQ(other.readDword(text::kTimeValue),
              90000 + static_cast<std::int32_t>(shell().playTimeThisRun()));
}

// ENTER reported down for the first `held` queries of it, as if held at start-up.
class EnterHeldAtStart : public headless::ScriptedKeys {
  public:
    explicit EnterHeldAtStart(int held) : held_(held) {}
    bool query(int vk) override {
        if (vk == kKeyReturn && held_ > 0) {
            --held_;
            return true;
        }
        return platform::headless::ScriptedKeys::query(vk);
    }
    int held_;
};

TEST_F(ShellTest, EnterHeldAtStartIsWaitedOutAndNotSeenAsAPress) {
    sim.reset();
    sim = std::make_unique<sim::Simulator>(16);
    EnterHeldAtStart keys(50);
    ServicesScope services;
    services->keys = &keys;
    sim->startUp();
    EXPECT_EQ(keys.held_, 0);  // start-up waited until ENTER was up
    EXPECT_TRUE(sim->window().exists());
    run(10);
    EXPECT_FALSE(game().startRequested);
    EXPECT_STREQ(sim->snapshot().screen, "title");
}

// The built-in resources with one sound replaced by bytes no mixer can take.
class OneBrokenSound : public Resources {
  public:
    bool find(ResourceType type, int id, ResourceBlob& out) override {
        if (type == ResourceType::WAVE && id == 405) {
            out = {kBroken, sizeof kBroken};
            return true;
        }
        return embedded_.find(type, id, out);
    }

  private:
    static constexpr std::uint8_t kBroken[8] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    embedded::EmbeddedResources embedded_;
};

// Message boxes as the user sees them: text, caption, owner and buttons.
class RecordedBoxes : public DialogSystem {
  public:
    int runModal(const DialogTemplate&, DialogController&, WindowHandle) override { return 0; }
    MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                             const std::string& caption, MessageButtons buttons) override {
        shown.push_back(text + " | " + caption + (owner ? " | owned" : " | no owner") +
                        (buttons == MessageButtons::Ok ? " | ok" : " | other"));
        return MessageAnswer::Ok;
    }
    std::vector<std::string> shown;
};

TEST(ShellStartUp, ASoundTheMixerRefusesIsToldAndEndsTheProgramWithFailure) {
    for (const bool throughTheSimulator : {false, true}) {
        SCOPED_TRACE(throughTheSimulator ? "simulator" : "shell run");
        // Outlive the simulator, whose shut-down releases the effects the mixer holds.
        headless::HeadlessAudio audio;
        OneBrokenSound resources;
        RecordedBoxes boxes;
        sim::Simulator sim(3);  // the headless backend, with the mixer and resources above
        ServicesScope services;
        audio.install(*services);
        services->resources = &resources;
        services->dialogs = &boxes;
        sim.window().postClose();  // should a pass run after all, it ends the loop
        if (throughTheSimulator) {
            EXPECT_FALSE(sim.startUp());
            EXPECT_FALSE(sim.step());  // no pass
        } else {
            shell::Shell shell;
            EXPECT_EQ(shell.run(), 1);
        }
        EXPECT_EQ(boxes.shown, std::vector<std::string>{
                                   "Error Duplicating SoundBuffer | DirectSound | no owner | ok"});
        EXPECT_EQ(sim.window().presentCalls, 0u);
    }
}

// The menu, the panel and the game send exactly the commands the dispatch table acts on.
TEST(CommandTable, EveryCommandSentHasOneActionAndEveryActionIsSent) {
    std::set<int> dispatched;
    for (const shell::CommandEntry& e : shell::commandTable())
        EXPECT_TRUE(dispatched.insert(e.id).second) << "twice in the table: " << e.id;
    std::set<int> sent{ui::kCmdStart};  // the title screen's own
    for (const platform::MenuItemTemplate& top : ui::mainMenuTemplate().items)
        for (const platform::MenuItemTemplate& item : top.items) sent.insert(item.id);
    for (const shell::PanelEntry& button : shell::panelTable())
        if (button.command != ui::kNoCommand) sent.insert(button.command);
    EXPECT_EQ(sent, dispatched);
}

TEST_F(ShellTest, UnknownCommandsDoNothing) {
    startPlaying(15);
    const sim::TraceRecord before = sim->snapshot();
    for (std::uint16_t c : {std::uint16_t(40003), std::uint16_t(1), std::uint16_t(65535)}) {
        sim->postCommand(c);
        pass();
    }
    const sim::TraceRecord after = sim->snapshot();
    EXPECT_STREQ(after.screen, "play");
    EXPECT_EQ(after.chances, before.chances);
    EXPECT_FALSE(shell().isClosed());
}

}  // namespace
}  // namespace zavelle::testing
