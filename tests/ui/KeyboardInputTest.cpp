// Keyboard and mouse polling: levels, hits, arrow recency, screen-switch reset, background.
#include <gtest/gtest.h>

#include "platform/KeyState.h"
#include "platform/Services.h"
#include "platform/headless/ScriptedKeys.h"
#include "ui/KeyboardInput.h"
#include "ui/MouseInput.h"

namespace zavelle::testing {
namespace {

using namespace platform;

// Polls keyboard and mouse once per frame and turns levels into hits that last a single poll. The
// fixture registers scripted keys as the running key service, so each test presses or releases
// keys, calls poll and reads the public fields. The arrows also keep an order of recency that
// decides between opposite directions. The mouse test needs no service, as it sets the button
// levels directly.
class KeyboardInputTest : public ::testing::Test {
  protected:
    void SetUp() override { services_->keys = &keys_; }

    ServicesScope services_;
    headless::ScriptedKeys keys_;
    ui::KeyboardInput kb_;
};

TEST_F(KeyboardInputTest, LaterArrowWinsAndReleaseRestoresTheOther) {
    keys_.press(kKeyRight);
    kb_.poll();
    EXPECT_EQ(kb_.xHit, 1);
    EXPECT_EQ(kb_.xHeld, 1);
    // A second poll with the key still down clears the hit but keeps the held direction.
    kb_.poll();
    EXPECT_EQ(kb_.xHit, 0);
    EXPECT_EQ(kb_.xHeld, 1);

    keys_.press(kKeyLeft);
    kb_.poll();
    EXPECT_EQ(kb_.xHit, -1);
    EXPECT_EQ(kb_.xHeld, -1);
    // Newest first: the held direction follows the newest arrow on its axis, while the older one
    // stays in the list and can take over again.
    EXPECT_EQ(kb_.recentArrows[0], kKeyLeft);
    EXPECT_EQ(kb_.recentArrows[1], kKeyRight);

    keys_.release(kKeyLeft);
    kb_.poll();
    // Right has been down all along, so returning to it changes the held direction without
    // counting as a new hit.
    EXPECT_EQ(kb_.xHit, 0);
    EXPECT_EQ(kb_.xHeld, 1);
    EXPECT_EQ(kb_.recentArrows[0], kKeyRight);
    EXPECT_EQ(kb_.recentArrows[1], 0);
}

TEST_F(KeyboardInputTest, OppositeArrowsInOnePollGiveLeftAndUp) {
    keys_.press(kKeyRight);
    keys_.press(kKeyLeft);
    keys_.press(kKeyDown);
    keys_.press(kKeyUp);
    // Within one poll there is no earlier or later frame to choose by; Left beats Right and Up
    // beats Down. The list spans both axes, with Up in the newest slot and Right in the oldest.
    kb_.poll();
    EXPECT_EQ(kb_.xHit, -1);
    EXPECT_EQ(kb_.xHeld, -1);
    EXPECT_EQ(kb_.yHit, -1);
    EXPECT_EQ(kb_.yHeld, -1);
    EXPECT_EQ(kb_.recentArrows[0], kKeyUp);
    EXPECT_EQ(kb_.recentArrows[3], kKeyRight);
}

TEST_F(KeyboardInputTest, SpaceAndEnterHitOnlyOnTheFirstPoll) {
    keys_.press(kKeySpace);
    keys_.press(kKeyReturn);
    kb_.poll();
    EXPECT_EQ(kb_.buttonAHit, 1);
    EXPECT_EQ(kb_.buttonBHit, 1);
    // Holding a key doesn't repeat the hit, however many polls pass.
    for (int i = 0; i < 5; ++i) {
        kb_.poll();
        EXPECT_EQ(kb_.buttonAHit, 0);
        EXPECT_EQ(kb_.buttonBHit, 0);
        EXPECT_EQ(kb_.buttonADown, 1);
        EXPECT_EQ(kb_.buttonBDown, 1);
    }
    keys_.release(kKeySpace);
    kb_.poll();
    EXPECT_EQ(kb_.buttonADown, 0);
    EXPECT_EQ(kb_.buttonBDown, 1);
}

TEST_F(KeyboardInputTest, TapBetweenPollsStillHits) {
    keys_.press(kKeySpace);
    keys_.release(kKeySpace);
    keys_.press(kKeyUp);
    keys_.release(kKeyUp);
    // Both keys are up again by now, so the level alone would miss them. The press made since the
    // last poll still counts, and the next poll sees neither hit nor level.
    kb_.poll();
    EXPECT_EQ(kb_.buttonAHit, 1);
    EXPECT_EQ(kb_.yHit, -1);
    kb_.poll();
    EXPECT_EQ(kb_.buttonAHit, 0);
    EXPECT_EQ(kb_.buttonADown, 0);
    EXPECT_EQ(kb_.yHit, 0);
    EXPECT_EQ(kb_.yHeld, 0);
}

TEST_F(KeyboardInputTest, ResetHitsArrowsAgainButNotButtons) {
    keys_.press(kKeyDown);
    keys_.press(kKeySpace);
    kb_.poll();
    kb_.poll();
    EXPECT_EQ(kb_.yHit, 0);
    kb_.resetState();
    EXPECT_EQ(kb_.buttonADown, 1);  // levels survive the reset
    // The reset forgets that Down was already held, so it hits once more on the new screen. Space
    // is remembered as down, so the press that caused a switch can't also trigger something there.
    kb_.poll();
    EXPECT_EQ(kb_.yHit, 1);
    EXPECT_EQ(kb_.buttonAHit, 0);
}

TEST_F(KeyboardInputTest, BackgroundReadsNoKeysAndKeepsLevels) {
    keys_.press(kKeyRight);
    keys_.press(kKeySpace);
    kb_.poll();
    keys_.setInFront(false);
    keys_.release(kKeyRight);
    keys_.release(kKeySpace);
    // While another program is in front the key state isn't read, so the two releases go unnoticed
    // and the levels stay at 1.
    kb_.poll();
    EXPECT_EQ(kb_.xHeld, 1);
    EXPECT_EQ(kb_.buttonADown, 1);
    EXPECT_EQ(kb_.xHit, 0);  // a hit lasts one frame even in the background
    EXPECT_EQ(kb_.buttonAHit, 0);
    keys_.setInFront(true);
    // Back in front, the poll reads the real state and drops the stale levels.
    kb_.poll();
    EXPECT_EQ(kb_.xHeld, 0);
    EXPECT_EQ(kb_.buttonADown, 0);
}

TEST(MouseInputTest, ClickRegistersOnRelease) {
    ui::MouseInput mouse;
    // Set by hand, as the window would do; poll only compares the level with the one it saw last.
    // Down, down, up therefore gives hits of 0, 0 and 1.
    mouse.buttonADown = 1;
    mouse.poll();
    EXPECT_EQ(mouse.buttonAHit, 0);
    mouse.poll();
    EXPECT_EQ(mouse.buttonAHit, 0);
    mouse.buttonADown = 0;
    mouse.poll();
    EXPECT_EQ(mouse.buttonAHit, 1);
    mouse.poll();
    EXPECT_EQ(mouse.buttonAHit, 0);

    mouse.buttonBDown = 1;
    mouse.poll();
    // Without this the release below would count as a click on the new screen, although the press
    // belonged to the old one.
    mouse.resetState();  // a screen switch forgets the pressed button
    mouse.buttonBDown = 0;
    mouse.poll();
    EXPECT_EQ(mouse.buttonBHit, 0);
}

}  // namespace
}  // namespace zavelle::testing
