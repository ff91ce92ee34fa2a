// XInput's pads through a stand-in XInputGetState: what the pads' states make of the keys.
#include "platform/win32/XInputPads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zavelle::platform::win32 {
namespace {

// The stand-in's pads: a user with no state is not connected.
struct StubPads {
    bool connected[4] = {};
    XINPUT_GAMEPAD pad[4] = {};
    // XInput's change counter. It has to move whenever the pad's state does, or XInputPads takes
    // the state as unchanged.
    DWORD packet[4] = {};
    int calls = 0;
    // Replaces the whole state instead of adding to it: buttons not named are released, and a
    // stick not given is back in the centre. It also plugs the pad in and moves the packet number
    // on.
    void set(int user, WORD buttons, SHORT x = 0, SHORT y = 0) {
        connected[user] = true;
        pad[user].wButtons = buttons;
        pad[user].sThumbLX = x;
        pad[user].sThumbLY = y;
        ++packet[user];
    }
};
StubPads stub;

DWORD WINAPI stubGetState(DWORD user, XINPUT_STATE* state) {
    ++stub.calls;
    // The range check comes first and keeps the index within the four entries.
    if (user >= 4 || !stub.connected[user]) return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = stub.packet[user];
    state->Gamepad = stub.pad[user];
    return ERROR_SUCCESS;
}

class XInputPadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stub = StubPads{};
        // Each key change becomes one line such as "XInput pad 2 a SPACE down": pad, control, key,
        // direction.
        pads.setListener([this](const gamepad::PadKeyEvent& e) {
            log.push_back(e.padName + " " + e.control + " " + gamepad::PadKeys::keyName(e.virtualKey) +
                          (e.down ? " down" : " up"));
        });
    }
    // Declared before xinput, which is built with a reference to it and must be destroyed first.
    gamepad::PadKeys pads;
    XInputPads xinput{pads, stubGetState};
    std::vector<std::string> log;
};

TEST_F(XInputPadsTest, ButtonsAndTheStickMakeTheKeysAndAPadPulledOutLetsGo) {
    EXPECT_TRUE(xinput.available());
    stub.set(1, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_LEFT);
    xinput.poll();
    EXPECT_TRUE(pads.query(kKeySpace));
    EXPECT_TRUE(pads.query(kKeyLeft));
    // D-pad left is missing from this state, so LEFT goes up while A stays held.
    stub.set(1, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_START, 0, 30000);  // the stick up
    xinput.poll();
    EXPECT_TRUE(pads.isDown(kKeyUp)) << "XInput's Y grows upward";
    EXPECT_TRUE(pads.query(kKeyReturn));
    EXPECT_FALSE(pads.isDown(kKeyLeft));
    // A diagonal push holds two keys at once, here LEFT and DOWN.
    stub.set(1, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_BACK, -30000, -30000);
    xinput.poll();
    EXPECT_TRUE(pads.isDown(kKeyLeft));
    EXPECT_TRUE(pads.isDown(kKeyDown));
    EXPECT_TRUE(pads.isDown(kKeyF1));
    // Mid-pour the pad is pulled out: SPACE and the rest are up.
    stub.connected[1] = false;
    xinput.poll();
    for (int key : {kKeySpace, kKeyLeft, kKeyDown, kKeyF1}) EXPECT_FALSE(pads.isDown(key)) << key;
    // User 1 is shown as pad 2: the names count from one.
    EXPECT_EQ(log.front(), "XInput pad 2 a SPACE down");
    // A was held through three states, so SPACE is released once, by the unplugging.
    EXPECT_EQ(std::count(log.begin(), log.end(), "XInput pad 2 a SPACE up"), 1);
}

TEST_F(XInputPadsTest, ADriftingStickMakesNoKeyAndAnUnchangedPacketIsNotReadAgain) {
    // Values up to 15000 on either axis must stay without effect, while the 30000 of the test
    // above makes a key.
    const SHORT drift[][2] = {{0, 0}, {3000, -2500}, {-9000, 7000}, {12000, 15000}, {-15000, -500}};
    for (const auto& [x, y] : drift) {
        stub.set(0, 0, x, y);
        xinput.poll();
        for (int key : {kKeyLeft, kKeyRight, kKeyUp, kKeyDown}) EXPECT_FALSE(pads.query(key));
    }
    EXPECT_TRUE(log.empty());
    // Same packet number, a changed state: taken as unchanged, as XInput promises.
    stub.pad[0].wButtons = XINPUT_GAMEPAD_A;
    xinput.poll();
    EXPECT_FALSE(pads.query(kKeySpace));
    // Nothing but the number changes here, and the A button set earlier is now seen.
    ++stub.packet[0];
    xinput.poll();
    EXPECT_TRUE(pads.query(kKeySpace));
}

TEST_F(XInputPadsTest, ThePollingThreadCatchesATapShorterThanAPass) {
    xinput.startPolling(2);
    stub.set(2, XINPUT_GAMEPAD_START);  // plugged in while polling: found within a second
    // Waits up to 300 times 5 ms, 1.5 seconds, which leaves a margin over the second allowed for
    // finding a new pad.
    for (int i = 0; i < 300 && !pads.isDown(kKeyReturn); ++i) Sleep(5);
    ASSERT_TRUE(pads.isDown(kKeyReturn));
    stub.set(2, XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_A);
    Sleep(30);
    stub.set(2, XINPUT_GAMEPAD_START);
    Sleep(30);
    // A is up again by now, so the first query below can be true only because the press was
    // remembered. The second is false because a query uses that press up.
    xinput.stopPolling();
    EXPECT_TRUE(pads.query(kKeySpace)) << "pressed since the last query";
    EXPECT_FALSE(pads.query(kKeySpace));
}

TEST(XInputLibraryTest, TheNewestVersionPresentIsTaken) {
    struct Case {
        std::vector<std::string> present;
        int expected;
    };
    // The expected number is the library's place in the order newest to oldest, or -1 for none.
    // The second row lists the older file first to show that the order of presence does not
    // matter.
    const Case cases[] = {{{"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}, 0},
                          {{"xinput9_1_0.dll", "xinput1_3.dll"}, 1},
                          {{"xinput9_1_0.dll"}, 2},
                          {{}, -1}};
    for (const Case& c : cases) {
        std::vector<std::string> tried;
        const int found = XInputPads::newestLibrary([&](const char* name) {
            tried.push_back(name);
            return std::find(c.present.begin(), c.present.end(), name) != c.present.end();
        });
        EXPECT_EQ(found, c.expected);
        // The newest is asked for first even where it is absent.
        EXPECT_EQ(tried.front(), "xinput1_4.dll");
    }
}

TEST(XInputLibraryTest, TheSystemsPadsOrNoneWithoutAComplaint) {
    gamepad::PadKeys pads;
    // Without a function passed in, the object looks for the system's own XInput, so the outcome
    // depends on the machine and both cases are accepted.
    XInputPads system(pads);
    if (system.available()) {
        EXPECT_FALSE(system.libraryName().empty());
        system.poll();  // Wine's XInput: no pad on a test machine, and nothing breaks
    }
    for (int key : {kKeySpace, kKeyReturn, kKeyF1}) EXPECT_FALSE(pads.isDown(key));
}

}  // namespace
}  // namespace zavelle::platform::win32
