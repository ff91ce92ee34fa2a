// Relabelling the main window's menu and the panel's captions, and putting the keys back,
// on the headless window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/MemorySettings.h"
#include "shell/PanelTable.h"
#include "text/RegistryStore.h"
#include "text/TextTable.h"
#include "ui/ButtonPanel.h"
#include "ui/CommandIds.h"
#include "ui/MenuModel.h"
#include "ui/PanelButton.h"
#include "ui/Relabeller.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using platform::headless::HeadlessWindow;

// Switches a window's menu and buttons between language tables and compares the texts shown before
// and after. The fixture builds the menu model, window and panel and hands them to a Relabeller;
// setLanguage() then loads a table into the shared TextTable and relabels both, and attachMenu()
// puts the keys back. The helpers flatten the menu and buttons into lists of strings, so that a
// whole state is compared in one step. The last test needs no window and checks only which table a
// stored setting selects.
struct MenuText {
    int menu;
    int position;
    std::string text;
};

constexpr int kBar = 0;  // MenuText::menu of the menu bar's entries; 1 + its position for a
                         // drop-down's

// Every entry of the menu the window shows, bar entry then its drop-down.
std::vector<MenuText> menuTexts(const platform::headless::HeadlessWindow& w) {
    std::vector<MenuText> out;
    // A window created without a menu gives null here and an empty list.
    if (!w.menu()) return out;
    const std::vector<platform::MenuItem>& bar = w.menu()->items;
    for (std::size_t pos = 0; pos < bar.size(); ++pos) {
        // Bar entry 0 is followed by the entries of menu 1, then bar entry 1 by those of menu 2.
        // Only two levels are walked, so a drop-down inside a drop-down would not be listed.
        out.push_back({kBar, static_cast<int>(pos), bar[pos].text});
        for (std::size_t i = 0; i < bar[pos].items.size(); ++i)
            out.push_back({1 + static_cast<int>(pos), static_cast<int>(i), bar[pos].items[i].text});
    }
    return out;
}

// A negative item picks the bar entry itself. The window must have a menu; an index out of range
// throws from at().
const platform::MenuItem& shownEntry(const platform::headless::HeadlessWindow& w, int bar,
                                     int item = -1) {
    const platform::MenuItem& top = w.menu()->items.at(static_cast<std::size_t>(bar));
    return item < 0 ? top : top.items.at(static_cast<std::size_t>(item));
}

// Drops the positions, so two states are equal only if the same texts stand in the same order.
std::vector<std::string> texts(const std::vector<MenuText>& entries) {
    std::vector<std::string> out;
    for (const MenuText& e : entries) out.push_back(e.text);
    return out;
}

// Reads what the window shows, whereas captions() reads what the panel's buttons hold; tests
// compare the two to see that they agree.
std::vector<std::string> buttonTexts(const platform::headless::HeadlessWindow& w) {
    std::vector<std::string> out;
    for (const auto& b : w.buttons()) out.push_back(b.text);
    return out;
}

// The loop ends at the first index for which the panel returns null. Captions are copied into
// strings, so later relabelling cannot change a saved list.
std::vector<std::string> captions(ui::ButtonPanel& panel) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; ui::PanelButton* b = panel.button(i); ++i)
        out.push_back(b->getCaption());
    return out;
}

// The window, panel and table as start-up builds them.
class RelabellerTest : public ::testing::Test {
  protected:
    void SetUp() override { build(&ui::mainMenuTemplate()); }

    // Runs from SetUp() and again in tests that want another menu. A second call replaces window
    // and panel while the old Relabeller still exists, which relies on its destructor touching
    // neither.
    void build(const platform::MenuTemplate* menu) {
        window = std::make_unique<platform::headless::HeadlessWindow>();
        panel = std::make_unique<ui::ButtonPanel>();
        shell::buildPanel(*panel);  // the shell's own panel
        // The model is filled before the spec is made, because an empty model means the window
        // gets no menu at all.
        model.build(menu);
        platform::WindowSpec spec{"Zavelle", 341, model.empty() ? nullptr : &model.menu(), 572,
                                  330};
        ASSERT_TRUE(window->create(spec, nullptr));
        // The buttons are created in the window, so this must follow create().
        panel->createButtons(window.get());
        labels = std::make_unique<ui::Relabeller>(table);
        labels->attachMenu(&model, window.get());
        labels->setPanel(panel.get());
    }

    // Members are destroyed in reverse order: the Relabeller goes before the table it refers to,
    // and the window before the model whose menu it was given.
    ui::MenuModel model;
    std::unique_ptr<platform::headless::HeadlessWindow> window;
    std::unique_ptr<ui::ButtonPanel> panel;
    text::TextTable table;
    std::unique_ptr<ui::Relabeller> labels;
};

TEST_F(RelabellerTest, SwitchingLanguagesTranslatesMenuAndButtonsAndComesBackTheSame) {
    // Saved before a language is set, so these lists hold the bracketed keys.
    const std::vector<std::string> keyMenu = texts(menuTexts(*window));
    const std::vector<std::string> keyButtons = buttonTexts(*window);

    ASSERT_TRUE(labels->setLanguage(text::englishTable));
    const std::vector<std::string> englishMenu = texts(menuTexts(*window));
    const std::vector<std::string> englishButtons = buttonTexts(*window);
    ASSERT_TRUE(labels->setLanguage(text::swedishTable));
    const std::vector<std::string> swedishMenu = texts(menuTexts(*window));
    ASSERT_TRUE(labels->setLanguage(text::englishTable));
    EXPECT_EQ(texts(menuTexts(*window)), englishMenu);
    EXPECT_EQ(buttonTexts(*window), englishButtons);
    ASSERT_TRUE(labels->setLanguage(text::swedishTable));
    EXPECT_EQ(texts(menuTexts(*window)), swedishMenu);
    // Four languages were set, and each change redraws the menu bar once, not once per entry.
    EXPECT_EQ(window->menuBarDraws(), 4);

    for (const auto* shown : {&englishMenu, &swedishMenu}) {
        // The loop indexes keyMenu in step with the shown texts, so a difference in length has to
        // stop the test here.
        ASSERT_EQ(shown->size(), keyMenu.size());
        for (std::size_t i = 0; i < shown->size(); ++i) {
            SCOPED_TRACE(keyMenu[i]);
            // Every entry is translated; none shows a key or a missing translation.
            EXPECT_NE((*shown)[i].front(), '[');
            EXPECT_NE((*shown)[i], "[translation missing]");
        }
    }
    EXPECT_EQ(texts(menuTexts(*window))[0], "Spel");
    EXPECT_EQ(englishMenu[0], "Game");
    EXPECT_EQ(keyButtons[1], "[bgrp_compoinfo]");
    // The byte 0xE4 is one character in the single-byte text, and the line break is part of the
    // caption.
    EXPECT_EQ(buttonTexts(*window)[1], "T\xE4vlings-\ninformation");
    EXPECT_EQ(buttonTexts(*window)[5], "Skicka spelet\ntill en v\xE4n");
    EXPECT_EQ(englishButtons[5], "Send the game\nto a friend");
}

TEST_F(RelabellerTest, BlankEntryAndLanguageMenuReadTheSameInBothLanguages) {
    for (const char* t : {text::englishTable, text::swedishTable}) {
        ASSERT_TRUE(labels->setLanguage(t));
        const std::vector<MenuText> menu = menuTexts(*window);
        std::vector<std::string> bar;
        for (const MenuText& e : menu) {
            // In the flat list the drop-down entries stand between the bar entries; dropping them
            // makes bar[4] the fifth entry along the bar.
            if (e.menu == kBar) bar.push_back(e.text);
        }
        ASSERT_EQ(bar.size(), 6u);
        EXPECT_EQ(bar[4], " ");
        EXPECT_EQ(bar[5], "Language");
        EXPECT_EQ(shownEntry(*window, 5, 0).text, "English");
        EXPECT_EQ(shownEntry(*window, 5, 1).text, "Swedish");
        // The bottom button has no caption and gets none.
        EXPECT_EQ(buttonTexts(*window)[7], "");
        EXPECT_STREQ(panel->button(7)->getCaption(), "");
    }
    // Command ids are kept.
    EXPECT_EQ(shownEntry(*window, 5, 0).id, ui::kCmdEnglish);
    EXPECT_EQ(shownEntry(*window, 5, 1).id, ui::kCmdSwedish);
}

TEST_F(RelabellerTest, AttachingAgainPutsTheKeysBack) {
    const std::vector<std::string> keyMenu = texts(menuTexts(*window));
    const std::vector<std::string> keyCaptions = captions(*panel);
    ASSERT_TRUE(labels->setLanguage(text::swedishTable));
    // Without a visible change here, finding the keys again below would prove nothing.
    ASSERT_NE(texts(menuTexts(*window)), keyMenu);
    labels->attachMenu(&model, window.get());
    EXPECT_EQ(texts(menuTexts(*window)), keyMenu);
    EXPECT_EQ(captions(*panel), keyCaptions);
    EXPECT_EQ(buttonTexts(*window), keyCaptions);
    // Attaching empties the table too, even when the same model and window are passed again.
    EXPECT_EQ(table.size(), 0u);
}

TEST_F(RelabellerTest, MissingKeysAndLongCaptionsShowTheirFixedTexts) {
    const std::string fortyNine(49, 'x');
    // The table is a run of |key|K|str|T records. The two captions have 49 and 50 characters, one
    // on each side of the limit.
    const std::string table1 = "|key|[mnu_game]|str|G|key|[bgrp_gamerules]|str|" + fortyNine +
                               "|key|[bgrp_compoinfo]|str|" + fortyNine + "y";
    ASSERT_TRUE(labels->setLanguage(table1));
    EXPECT_EQ(shownEntry(*window, 0).text, "G");
    EXPECT_EQ(shownEntry(*window, 1).text, "[translation missing]");
    EXPECT_EQ(buttonTexts(*window)[0], fortyNine);
    // A caption one character over the limit is replaced as a whole, not cut.
    EXPECT_EQ(buttonTexts(*window)[1], "caption to long");
    EXPECT_EQ(buttonTexts(*window)[2], "[translation missing]");
    // The keys, not the fixed texts, come back and translate anew.
    ASSERT_TRUE(labels->setLanguage(text::englishTable));
    EXPECT_EQ(buttonTexts(*window)[1], "Info about\ncompetition");
    EXPECT_EQ(buttonTexts(*window)[2], "Register score");
    EXPECT_EQ(shownEntry(*window, 1).text, "Info");
}

TEST_F(RelabellerTest, AnEmptyTextDoesNotShiftKeysToOtherButtons) {
    ASSERT_TRUE(labels->setLanguage("|key|[bgrp_gamerules]|str||key|[bgrp_compoinfo]|str|C"));
    // An empty text counts as a translation that was found, so the button is blank and does not
    // report a missing one.
    EXPECT_EQ(buttonTexts(*window)[0], "");
    EXPECT_EQ(buttonTexts(*window)[1], "C");
    // Buttons 0 and 7 now both read as empty, yet only button 0 has a key. The next language comes
    // out right only if keys are kept per button and not read back from the captions.
    ASSERT_TRUE(labels->setLanguage(text::englishTable));
    const std::vector<std::string> shown = buttonTexts(*window);
    EXPECT_EQ(shown[0], "How to play");
    EXPECT_EQ(shown[1], "Info about\ncompetition");
    EXPECT_EQ(shown[6], "www.tevelo.com");
    EXPECT_EQ(shown[7], "");
}

TEST_F(RelabellerTest, OnlyTheMenuBarKeepsASingleSpace) {
    static constexpr platform::MenuItemTemplate kItems[] = {
        {" ", 5001}, {"Plain", 5002}, {"[ok]", 5003}};
    static constexpr platform::MenuItemTemplate kBar[] = {
        {"[cancel]", 0, false, kItems}, {" ", ui::kPlaceholderItemId, true}, {"Plain", 5004}};
    static constexpr platform::MenuTemplate kMenu{999, kBar};
    build(&kMenu);
    ASSERT_TRUE(labels->setLanguage(text::englishTable));
    // The list holds bar entry 0, its three items, then bar entries 1 and 2. The blank in the
    // drop-down is looked up and not found, as is "Plain"; the blank on the bar is left alone.
    EXPECT_EQ(texts(menuTexts(*window)),
              (std::vector<std::string>{"Cancel", "[translation missing]", "[translation missing]",
                                        "OK", " ", "[translation missing]"}));
    ASSERT_TRUE(labels->setLanguage(text::swedishTable));
    EXPECT_EQ(texts(menuTexts(*window))[0], "Avbryt");
    // Three entries now read the same, so their different originals can come only from the stored
    // keys.
    labels->attachMenu(&model, window.get());
    EXPECT_EQ(texts(menuTexts(*window)),
              (std::vector<std::string>{"[cancel]", " ", "Plain", "[ok]", " ", "Plain"}));
}

TEST_F(RelabellerTest, AWindowWithoutMenuStillGetsItsButtonsTranslated) {
    // An empty model makes the spec's menu null, and attachMenu() is still called with that model.
    build(nullptr);
    ASSERT_TRUE(labels->setLanguage(text::swedishTable));
    EXPECT_EQ(buttonTexts(*window)[0], "Spelinstruktioner");
    EXPECT_EQ(window->menu(), nullptr);
}

TEST_F(RelabellerTest, DestroyingTheRelabellerTouchesNeitherWindowNorPanel) {
    ASSERT_TRUE(labels->setLanguage(text::swedishTable));
    const std::vector<std::string> menu = texts(menuTexts(*window));
    const std::vector<std::string> shown = buttonTexts(*window);
    // Unlike attaching again, destruction does not put the keys back: the translated texts stay.
    labels.reset();
    EXPECT_EQ(texts(menuTexts(*window)), menu);
    EXPECT_EQ(buttonTexts(*window), shown);
    EXPECT_EQ(captions(*panel), shown);

    // As at shut-down: the window and panel go first (AddressSanitizer catches a touch).
    labels = std::make_unique<ui::Relabeller>(table);
    labels->attachMenu(&model, window.get());
    labels->setPanel(panel.get());
    ASSERT_TRUE(labels->setLanguage(text::englishTable));
    panel.reset();
    window.reset();
    labels.reset();
}

// The start-up choice from the stored "language" value: a fresh installation is Swedish.
TEST(SelectStoredLanguage, ChoosesTheTableByTheStoredValue) {
    platform::headless::MemorySettings backend;
    text::RegistryStore store;
    ASSERT_TRUE(store.open(backend, text::kProgramKeyPath));
    struct Case {
        bool stored;
        std::int32_t value;
        const char* game;  // text of "[mnu_game]"
    };
    // Only 0 or no value at all selects Swedish; 1, 2 and -1 all select English.
    for (Case c : {Case{false, 0, "Spel"}, Case{true, 0, "Spel"}, Case{true, 1, "Game"},
                   Case{true, 2, "Game"}, Case{true, -1, "Game"}}) {
        SCOPED_TRACE(c.value);
        // Clears what the round before stored, so that a case with stored false really finds no
        // value.
        store.removeValue(text::kLanguageValue);
        if (c.stored) {
            ASSERT_TRUE(store.writeDword(text::kLanguageValue, c.value));
        }
        // A new table for each round keeps a lookup from finding the text loaded by the round
        // before.
        text::TextTable table;
        ui::Relabeller labels(table);
        ui::selectStoredLanguage(labels, store.readDword(text::kLanguageValue));
        EXPECT_STREQ(table.lookup("[mnu_game]"), c.game);
    }
}

}  // namespace
}  // namespace zavelle::testing
