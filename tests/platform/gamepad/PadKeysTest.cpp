/*
 * Checks how game pad buttons and the left stick are turned into the virtual keys the program asks
 * for. Pad events go into PadKeys, which keeps what each pad holds and also latches a press until
 * the next query, so a short tap is not lost. A query reads a key and clears its latch, so the
 * tests often ask twice: the first answer may come from the latch, the second can come only from a
 * hold. Changes are also reported to a listener, whose lines are compared as text. The last test
 * joins the pads to a keyboard, where asking for the front window is what polls the pads.
 */
#include "platform/gamepad/PadKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavelle::platform::gamepad {
namespace {

// The order counts: keysDown reports in this order, and the expected lists are written in it,
// whatever order the keys were pressed in.
constexpr int kAllKeys[] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeySpace, kKeyReturn, kKeyF1};

// The keys a query finds down (and clears), in kAllKeys' order.
std::vector<int> keysDown(PadKeys& pads) {
    // Each query here uses up that key's latch, so one call changes what the next call returns.
    std::vector<int> down;
    for (int key : kAllKeys)
        if (pads.query(key)) down.push_back(key);
    return down;
}

// The listener captures this object's address, so it must stay in place while the pads still
// report events. A line reads pad, pad name, control, key and direction, as in "0 First leftx- 37
// up".
struct Logged {
    std::vector<std::string> lines;
    void attach(PadKeys& pads) {
        pads.setListener([this](const PadKeyEvent& e) {
            lines.push_back(std::to_string(e.pad) + " " + e.padName + " " + e.control + " " +
                            std::to_string(e.virtualKey) + (e.down ? " down" : " up"));
        });
    }
};

TEST(PadKeysTest, EachControlMakesItsKeyWhileHeldAndNoneAfter) {
    struct Case {
        const char* name;
        bool button;
        PadButton which;
        PadAxis axis;
        int value;
        int key;
    };
    // The two ends of an axis count as separate controls, leftx- and leftx+. On the vertical axis
    // negative is up. The last row sits exactly on kStickPress, so the threshold itself already
    // presses.
    const Case cases[] = {
        {"a", true, PadButton::A, {}, 0, kKeySpace},
        {"start", true, PadButton::Start, {}, 0, kKeyReturn},
        {"back", true, PadButton::Back, {}, 0, kKeyF1},
        {"dpup", true, PadButton::DpadUp, {}, 0, kKeyUp},
        {"dpdown", true, PadButton::DpadDown, {}, 0, kKeyDown},
        {"dpleft", true, PadButton::DpadLeft, {}, 0, kKeyLeft},
        {"dpright", true, PadButton::DpadRight, {}, 0, kKeyRight},
        {"leftx-", false, {}, PadAxis::LeftX, -32768, kKeyLeft},
        {"leftx+", false, {}, PadAxis::LeftX, 32767, kKeyRight},
        {"lefty-", false, {}, PadAxis::LeftY, -20000, kKeyUp},
        {"lefty+", false, {}, PadAxis::LeftY, kStickPress, kKeyDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadKeys pads;
        Logged log;
        log.attach(pads);
        pads.addPad(3, "Pad");
        if (c.button)
            pads.button(3, c.which, true);
        else
            pads.axis(3, c.axis, c.value);
        // The press is still latched at this first query; the repeat below finds the key by its
        // hold alone.
        EXPECT_EQ(keysDown(pads), std::vector<int>{c.key});
        EXPECT_EQ(keysDown(pads), std::vector<int>{c.key}) << "held: down at every query";
        if (c.button)
            pads.button(3, c.which, false);
        else
            pads.axis(3, c.axis, 0);
        // The latch was spent by the queries above, so nothing is left once the control is let go.
        EXPECT_EQ(keysDown(pads), std::vector<int>{});
        const std::string key = std::to_string(c.key);
        // Exactly two lines: the queries in between must not report anything.
        EXPECT_EQ(log.lines, (std::vector<std::string>{"3 Pad " + std::string(c.name) + " " + key +
                                                           " down",
                                                       "3 Pad " + std::string(c.name) + " " + key +
                                                           " up"}));
    }
}

TEST(PadKeysTest, ADriftingStickInsideTheDeadZoneMakesNoKey) {
    PadKeys pads;
    Logged log;
    log.attach(pads);
    // A worn stick at rest: noise around the centre, up to just inside the dead zone.
    const int drift[] = {0, 1200, -2500, 4000, -7000, 9000, -12000, 15999, -15999, 14000, 300};
    // Runs 11 by 11 pairs on one PadKeys without a reset, so a jump straight from 15999 to -15999
    // is covered as well. Pad 0 was not added first; its events are taken all the same.
    for (int x : drift)
        for (int y : drift) {
            pads.axis(0, PadAxis::LeftX, x);
            pads.axis(0, PadAxis::LeftY, -y);
            EXPECT_EQ(keysDown(pads), std::vector<int>{}) << x << "," << y;
        }
    EXPECT_TRUE(log.lines.empty());
}

TEST(PadKeysTest, AStickNearTheEdgeHoldsItsArrowUntilItComesBackInside) {
    PadKeys pads;
    Logged log;
    log.attach(pads);
    pads.axis(0, PadAxis::LeftX, 20000);
    EXPECT_TRUE(pads.query(kKeyRight));
    // Wobbling between the two thresholds: held, never let go and pressed again.
    for (int x : {15000, 11000, 17000, kStickRelease + 1, 13000}) {
        // A pressed stick is held down to one step above kStickRelease, though values such as
        // 11000 would not have pressed it from rest.
        pads.axis(0, PadAxis::LeftX, x);
        EXPECT_TRUE(pads.isDown(kKeyRight)) << x;
    }
    // Reaching kStickRelease exactly lets go. The query after the first press took the latch, so
    // the key now reads up.
    pads.axis(0, PadAxis::LeftX, kStickRelease);
    EXPECT_FALSE(pads.query(kKeyRight));
    // Straight across: right lets go, left presses.
    pads.axis(0, PadAxis::LeftX, 30000);
    // One event moves from one side to the other, so it has to release right as well as press
    // left.
    pads.axis(0, PadAxis::LeftX, -30000);
    EXPECT_EQ(keysDown(pads), std::vector<int>({kKeyLeft, kKeyRight}))
        << "right was pressed since the last query, left is down";
    EXPECT_EQ(keysDown(pads), std::vector<int>{kKeyLeft});
    EXPECT_EQ(log.lines.size(), 5u);  // right down, up, down, up; left down
}

TEST(PadKeysTest, ATapBetweenTwoQueriesIsSeenOnce) {
    PadKeys pads;
    pads.button(1, PadButton::A, true);
    pads.button(1, PadButton::A, false);
    pads.axis(1, PadAxis::LeftY, 32767);
    pads.axis(1, PadAxis::LeftY, 0);
    // Down comes before space although A was pressed first, because the list follows kAllKeys.
    // Stick taps latch just as button taps do.
    EXPECT_EQ(keysDown(pads), std::vector<int>({kKeyDown, kKeySpace}));
    EXPECT_EQ(keysDown(pads), std::vector<int>{});
}

TEST(PadKeysTest, UnpluggingAPadMidPourReleasesSpaceButNotAnotherPadsHold) {
    PadKeys pads;
    Logged log;
    log.attach(pads);
    pads.addPad(0, "First");
    pads.addPad(1, "Second");
    pads.button(0, PadButton::A, true);
    pads.axis(0, PadAxis::LeftX, -30000);
    pads.button(1, PadButton::DpadUp, true);
    // This also spends the latches, so after the removal only real holds can show up.
    EXPECT_EQ(keysDown(pads), std::vector<int>({kKeyLeft, kKeyUp, kKeySpace}));
    pads.removePad(0);
    EXPECT_EQ(keysDown(pads), std::vector<int>{kKeyUp});
    // Removal reports an up line for what the pad held, the button before the stick, and still
    // with the pad's name.
    EXPECT_EQ(log.lines.back(), "0 First leftx- 37 up");
    EXPECT_EQ(log.lines[log.lines.size() - 2], "0 First a 32 up");
    // The same id again is a new pad with nothing held.
    pads.addPad(0, "First");
    EXPECT_EQ(keysDown(pads), std::vector<int>{kKeyUp});
    pads.removePad(7);  // never seen: nothing happens
    EXPECT_EQ(keysDown(pads), std::vector<int>{kKeyUp});
}

TEST(PadKeysTest, TwoPadsHoldingOneKeyHoldItUntilBothLetGo) {
    PadKeys pads;
    pads.button(0, PadButton::A, true);
    pads.button(1, PadButton::A, true);
    pads.button(0, PadButton::A, false);
    // The first query could be answered by the latch of the presses; the second shows that pad 1's
    // hold alone keeps space down.
    EXPECT_TRUE(pads.query(kKeySpace));
    EXPECT_TRUE(pads.query(kKeySpace));
    pads.button(1, PadButton::A, false);
    EXPECT_FALSE(pads.query(kKeySpace));
}

TEST(PadKeysTest, BehindTheWindowEverythingIsUpAndNothingLatches) {
    PadKeys pads;
    pads.button(0, PadButton::A, true);
    pads.axis(0, PadAxis::LeftX, 30000);
    // Going behind drops both the holds and the latches of A and the stick, which no query had
    // read yet.
    pads.setInFront(false);
    pads.button(0, PadButton::Start, true);
    pads.button(0, PadButton::Back, true);
    pads.button(0, PadButton::Back, false);
    pads.axis(0, PadAxis::LeftY, 30000);
    EXPECT_EQ(keysDown(pads), std::vector<int>{});
    pads.setInFront(true);
    // Start and both stick directions are still held here, yet coming to the front does not press
    // them.
    EXPECT_EQ(keysDown(pads), std::vector<int>{}) << "pressed behind: not down in front";
    pads.button(0, PadButton::Start, false);
    pads.button(0, PadButton::Start, true);
    // A new event beyond the threshold is enough for the stick to press again; it need not pass
    // the centre first. LeftX gets no new event, so right stays up.
    pads.axis(0, PadAxis::LeftY, 31000);
    EXPECT_EQ(keysDown(pads), std::vector<int>({kKeyDown, kKeyReturn}));
}

// A keyboard key state for the composition.
class FakeKeyboard : public KeyState {
  public:
    // A held key answers yes at each query, a pressed one once: asking for that key clears it,
    // asking for another leaves it.
    bool query(int key) override {
        const bool result = key == held || key == pressed;
        if (key == pressed) pressed = 0;
        return result;
    }
    bool mainWindowInFront() override { return inFront; }
    int held = 0, pressed = 0;
    bool inFront = true;
};

TEST(PadKeysTest, KeyStateWithPadsIsTheKeyboardOrAPadAndPollsOnTheFrontQuestion) {
    FakeKeyboard keyboard;
    PadKeys pads;
    int polls = 0;
    // The callback stands for reading the pads: the first poll presses d-pad left and the second
    // releases it.
    PadKeyState keys(keyboard, pads, [&] {
        ++polls;
        pads.button(0, PadButton::DpadLeft, polls == 1);
    });
    keyboard.pressed = kKeySpace;
    keyboard.held = kKeyRight;
    // This has to come before the key queries, since it is the call that polls; without it left
    // would not be down yet.
    EXPECT_TRUE(keys.mainWindowInFront());
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(keys.query(kKeyLeft));
    EXPECT_TRUE(keys.query(kKeyRight));
    EXPECT_TRUE(keys.query(kKeySpace));
    EXPECT_FALSE(keys.query(kKeySpace)) << "the keyboard's latch was cleared";
    EXPECT_FALSE(keys.query(kKeyReturn));
    keyboard.inFront = false;
    // The poll also runs when the window is behind, and this second one lets go of left.
    EXPECT_FALSE(keys.mainWindowInFront());
    EXPECT_EQ(polls, 2);
    EXPECT_FALSE(pads.isDown(kKeyLeft));
}

}  // namespace
}  // namespace zavelle::platform::gamepad
