// The sound switches and the language as the menu shows them: the radio entry in force is
// marked at start-up and after every choice, and the sound switches are kept in the
// program's key (a missing value means on).
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/Services.h"
#include "platform/headless/HeadlessWindow.h"
#include "shell/Commands.h"
#include "sim/SimFixture.h"
#include "text/RegistryStore.h"
#include "ui/CommandIds.h"

namespace zavelle::testing {
namespace {

// The radio entries the window shows marked, in menu order.
std::vector<int> marked(const platform::headless::HeadlessWindow& window) {
    std::vector<int> out;
    if (!window.menu()) return out;
    for (const platform::MenuItem& top : window.menu()->items)
        for (const platform::MenuItem& item : top.items)
            if (item.checked) out.push_back(item.id);
    return out;
}

class SwitchesTest : public ::testing::Test {
  protected:
    // Starts the program on `window`, with the given values already in its key.
    void boot(std::optional<std::int32_t> music, std::optional<std::int32_t> effects,
              std::int32_t language = 0) {
        sim.reset();  // the program goes before the window it runs in
        window = std::make_unique<platform::headless::HeadlessWindow>();
        sim = std::make_unique<Simulator>(3);
        platform::services().windows = window.get();
        text::RegistryStore store;
        ASSERT_TRUE(store.open(text::kProgramKeyPath));
        if (music) store.writeDword(shell::kMusicValue, *music);
        if (effects) store.writeDword(shell::kEffectsValue, *effects);
        store.writeDword(text::kLanguageValue, language);
        sim->startUp();
    }
    void choose(std::uint16_t command) {
        window->postCommand(command);
        sim->step();
    }
    std::int32_t stored(std::string_view name, std::int32_t missing) {
        return sim->shell().registry().readDwordOr(name, missing);
    }

    void TearDown() override { sim.reset(); }

    std::unique_ptr<platform::headless::HeadlessWindow> window;
    std::unique_ptr<Simulator> sim;
};

TEST_F(SwitchesTest, StoredSwitchesAreInForceAndMarkedAtStartUp) {
    struct Case {
        std::optional<std::int32_t> music, effects;
        std::int32_t language;
        bool musicOn, effectsOn;
        std::vector<int> marks;
    } const cases[] = {
        {std::nullopt,
         std::nullopt,
         0,
         true,
         true,
         {ui::kCmdMusicOn, ui::kCmdEffectsOn, ui::kCmdSwedish}},
        {0, 1, 1, false, true, {ui::kCmdMusicOff, ui::kCmdEffectsOn, ui::kCmdEnglish}},
        {1, 0, 0, true, false, {ui::kCmdMusicOn, ui::kCmdEffectsOff, ui::kCmdSwedish}},
        {7, 0, 2, true, false, {ui::kCmdMusicOn, ui::kCmdEffectsOff, ui::kCmdEnglish}},  // not 0:
                                                                                         // on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.music.value_or(-1)) + "/" +
                     std::to_string(c.effects.value_or(-1)));
        boot(c.music, c.effects, c.language);
        EXPECT_EQ(sim->shell().state().switches.musicEnabled, c.musicOn);
        EXPECT_EQ(sim->shell().state().switches.effectsEnabled, c.effectsOn);
        EXPECT_EQ(marked(*window), c.marks);
    }
}

TEST_F(SwitchesTest, EveryChoiceIsStoredAndMovesTheMark) {
    boot(std::nullopt, std::nullopt);
    choose(ui::kCmdMusicOff);
    EXPECT_FALSE(sim->shell().state().switches.musicEnabled);
    EXPECT_EQ(stored(shell::kMusicValue, -1), 0);
    EXPECT_EQ(marked(*window),
              (std::vector<int>{ui::kCmdMusicOff, ui::kCmdEffectsOn, ui::kCmdSwedish}));
    choose(ui::kCmdEffectsOff);
    EXPECT_EQ(stored(shell::kEffectsValue, -1), 0);
    EXPECT_EQ(marked(*window),
              (std::vector<int>{ui::kCmdMusicOff, ui::kCmdEffectsOff, ui::kCmdSwedish}));
    choose(ui::kCmdEnglish);
    // The relabelled menu keeps the marks.
    EXPECT_EQ(marked(*window),
              (std::vector<int>{ui::kCmdMusicOff, ui::kCmdEffectsOff, ui::kCmdEnglish}));
    choose(ui::kCmdMusicOn);
    choose(ui::kCmdEffectsOn);
    EXPECT_TRUE(sim->shell().state().switches.musicEnabled);
    EXPECT_TRUE(sim->shell().state().switches.effectsEnabled);
    EXPECT_EQ(stored(shell::kMusicValue, -1), 1);
    EXPECT_EQ(stored(shell::kEffectsValue, -1), 1);
    EXPECT_EQ(marked(*window),
              (std::vector<int>{ui::kCmdMusicOn, ui::kCmdEffectsOn, ui::kCmdEnglish}));
    // A pass that changes nothing renders nothing anew.
    const int updates = window->menuItemUpdates();
    sim->step();
    EXPECT_EQ(window->menuItemUpdates(), updates);
}

}  // namespace
}  // namespace zavelle::testing
