/*
 * Keeps the button column as one constant table, which buildPanel appends row by row, so the order
 * of the rows is the order on screen.
 */
#include "shell/PanelTable.h"

#include "ui/ButtonPanel.h"
#include "ui/CommandIds.h"
#include "ui/PanelButton.h"

namespace zavelle::shell {

namespace {

// 38 + 49 + 38 + 38 + 38 + 49 + 48 + 30 = 328: a height changed in one row has to be made up in
// another.
constexpr PanelEntry kPanelButtons[] = {
    {"[bgrp_gamerules]", ui::kCmdGameRules, 38},
    {"[bgrp_compoinfo]", ui::kCmdCompetitionInfo, 49},
    {"[bgrp_reg]", ui::kCmdRegister, 38},
    {"[bgrp_ovunowww]", ui::kCmdMakerPage, 38},
    {"[bgrp_clientwww]", ui::kCmdClientPage, 38},
    {"[bgrp_send]", ui::kCmdSendGame, 49},
    {"[bgrp_clientwww2]", ui::kCmdClientPage2, 48},
    {"", ui::kNoCommand, 30},
};

}  // namespace

std::span<const PanelEntry> panelTable() { return kPanelButtons; }

void buildPanel(ui::ButtonPanel& panel) {
    panel.layout(kPanelX, kPanelY, kPanelButtonWidth);
    for (const PanelEntry& b : kPanelButtons)
        panel.addButton(new ui::PanelButton(b.caption, b.command), b.height);
}

}  // namespace zavelle::shell
