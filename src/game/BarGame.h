#pragma once
// The bar game: three Screens (title, bar, interlude), their pictures, sounds and music,
// the state of the bar and its counters, and the per-frame rules.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/MidiPlayer.h"
#include "audio/SoundEffect.h"
#include "engine/FrameSet.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/Screen.h"
#include "engine/Stage.h"
#include "game/AudioSwitches.h"
#include "game/BarState.h"
#include "game/LevelClock.h"

namespace zavelle::audio {
class SoundDevice;
}  // namespace zavelle::audio

namespace zavelle::engine {
class InputDevice;
class NumberDisplay;
class PaletteSink;
class Sprite;
}  // namespace zavelle::engine

namespace zavelle::testing {
class BarGameProbe;
}  // namespace zavelle::testing

namespace zavelle::engine {
class BitmapFont;
}  // namespace zavelle::engine

namespace zavelle::game {

// Where the game sends the one command it issues itself (ui::kCmdStart, from the title).
class CommandTarget {
  public:
    virtual ~CommandTarget() = default;
    virtual void postCommand(std::uint16_t command) = 0;
};

// What the game is built with: the keyboard it reads, the mouse the Stage also polls, the
// window that takes its palette and its command, the sound device, and the music and
// effects switches (null: both on).
struct GameServices {
    engine::InputDevice* keyboard = nullptr;  // required
    engine::InputDevice* mouse = nullptr;
    engine::PaletteSink* paletteSink = nullptr;
    CommandTarget* commands = nullptr;
    audio::SoundDevice* soundDevice = nullptr;  // required
    platform::MidiStreamSystem* music = nullptr;  // the music's stream; null: no music
    const AudioSwitches* switches = nullptr;
    // The text of a key in the language in force (Windows-1252), or null: the lost game's
    // words on the interlude.
    std::function<const char*(const char* key)> text;
    // No picture (a replay on the rules alone): the Stage's rulesOnly, and the game keeps no
    // sprite, meter or text that only draws.
    bool rulesOnly = false;
};

class BarGame : public engine::Stage {
  public:
    explicit BarGame(const GameServices& services);
    ~BarGame() override;

    // What the shell uses, besides the Stage's tick, resyncClock, getCurrentScreen and the
    // flags startRequested, onTitle and gameOver: a new game (the title screen), the money
    // display it checks for a new best, and the hold of the interlude after a dialog.
    void newGame();
    engine::NumberDisplay* scoreDisplay() const { return scoreDisplay_; }
    void holdInterlude(std::int32_t frames) { interludeScreen_.hold(frames); }
    // After `ms` in which no pass ran (the window was minimized): the day's clock and the
    // frame count go on from where they stood, as if that time had not passed.
    void skipTime(std::uint32_t ms);
    // The random numbers start again from `seed` (a seed ticket's, at a game's start).
    void reseed(std::uint32_t seed) { random_.seed(seed); }

    // Read only, for the simulator's trace and the bot.
    enum class ScreenId { None, Title, Play, Interlude };
    ScreenId currentScreenId() const;
    const BarState& bar() const { return bar_; }
    std::int32_t money() const;  // the money display's value
    std::int32_t day() const;
    std::int32_t chances() const;
    // Seated-guest sprites placed or pending on the play screen.
    std::int32_t guestSprites() const;
    // The platform clock's time the rules of the last frame saw (at construction: the seed).
    std::uint32_t frameTime() const { return frameTime_; }
    const LevelClock& levelClock() const { return levelClock_; }
    // A hash of everything the rules keep (the bar, the counters, the day clock, the screen
    // and the game's flags), the same on every platform: what a proof of a score compares.
    std::uint32_t stateHash() const;

  private:
    friend class testing::BarGameProbe;

    // Construction.
    void loadSounds();
    void loadPictures();
    void loadMusic();
    void makeCounters();
    void buildPlayScreen();
    void addMeters();
    void addMarkers();
    void addPlayer();
    void buildTitleScreen();
    void buildInterludeScreen();
    engine::BitmapFont* addTextGrid(engine::Screen& screen);
    void writeGameOver();

    void startDay();
    void dropDanceGuests();

    // Every frame: music and effects follow the switches, then the current screen's rules.
    void onFrame() override;
    void followSwitches();
    void titleFrame();
    void playFrame();
    void interludeFrame();

    // The play screen's steps, in the order of the rules.
    engine::Sprite* runDayClock();
    void moveBetweenPlaces();
    void startDanceShow();
    void fillGlass(std::int32_t& pose);
    void callDuringShow();
    void serve(std::int32_t& pose);
    void showRefillHint();
    void updateTableMeters();
    void updateGlassMeter();
    void updateWarningIcons();
    void runDanceShow(std::int32_t& pose);
    void showPose(engine::Sprite* sprite, std::int32_t pose);
    void danceGuestArrives();
    void clampPosition();
    void placePlayer(engine::Sprite* player, std::int32_t pose);
    void showMoney();
    void endDayOrGame();
    void clampMoneyDisplay();

    // The guests and tables (TableRules.cpp).
    void arrival();
    void spawnGroups(std::int32_t groups);
    void updateTables();
    void seatPatience(std::int32_t t, Table& table, Seat& seat);
    void walkOut(std::int32_t t, Table& table);
    void seatSatisfaction(std::int32_t t, Table& table, Seat& seat, std::int32_t guests);
    void seatDrinkingUp(std::int32_t t, Table& table, Seat& seat, std::int32_t guests,
                        std::int32_t today);
    void seatLeaving(Table& table, Seat& seat);
    void clearGuests();
    bool servingLock(std::int32_t table) const;

    const engine::InputDevice& keys() const { return *services_.keyboard; }
    engine::Sprite* layerSprite(engine::Screen& screen, std::int32_t layer);
    engine::Sprite* newMeter(std::unique_ptr<engine::Image>& image, std::int32_t frame,
                             std::int32_t fallbackWidth, std::int32_t fallbackHeight);
    void refreshMeter(engine::Image& image, std::int32_t frame, std::int32_t eraseWidth,
                      std::int32_t eraseHeight);

    GameServices services_;  // first: the effects below are built with its sound device
    // The meters' private pictures; they outlive the Screens that show them.
    std::array<std::unique_ptr<engine::Image>, 3> tableMeterImages_;
    std::unique_ptr<engine::Image> glassMeterImage_;

    // Screens, in construction order.
    engine::Screen interludeScreen_;
    engine::Screen titleScreen_;
    engine::Screen playScreen_;

    BarState bar_;
    LevelClock levelClock_;
    engine::Random random_;  // every draw of the rules; seeded from the clock at construction

    // Pictures, by resource id.
    engine::FrameSet playerFrames_;     // 398
    engine::FrameSet markerFrames_;     // 399
    engine::FrameSet guestFrames_;      // 397
    engine::FrameSet tableRowFrames_;   // 401
    engine::FrameSet fontFrames_;       // 246
    engine::FrameSet digitFrames_;      // 392
    engine::FrameSet barFrames_;        // 388
    engine::FrameSet titleFrames_;      // 249
    engine::FrameSet interludeFrames_;  // 410

    // Effects, in load order.
    audio::SoundEffect guestCall_{*services_.soundDevice};        // 408
    audio::SoundEffect satisfiedSecond_{*services_.soundDevice};  // 405
    audio::SoundEffect unused406_{*services_.soundDevice};        // 406
    audio::SoundEffect ambience_{*services_.soundDevice};         // 407, looping
    audio::SoundEffect satisfiedFirst_{*services_.soundDevice};   // 403
    audio::SoundEffect danceJingle_{*services_.soundDevice};      // 404
    audio::SoundEffect ownerWarning_{*services_.soundDevice};     // 412
    audio::MidiPlayer music_;                                     // 402

    // Nodes of the screens that the rules touch (the screens own them).
    engine::NumberDisplay* scoreDisplay_ = nullptr;
    engine::NumberDisplay* dayDisplay_ = nullptr;
    engine::NumberDisplay* chancesCounter_ = nullptr;
    std::array<engine::Sprite*, 3> tableMeters_{};
    engine::Sprite* glassMeter_ = nullptr;
    std::array<engine::Sprite*, 3> complaintMarkers_{};
    std::array<engine::Sprite*, 3> warningIcons_{};
    std::array<engine::Sprite*, 3> warningSlots_{};
    std::array<engine::Sprite*, 6> danceGuests_{};  // slots 1..4 in use
    engine::BitmapFont* interludeText_ = nullptr;   // the lost game's words

    // The looping ambience has been started since effects were last switched on.
    bool ambienceStarted_ = false;
    std::uint32_t frameTime_ = 0;
};

}  // namespace zavelle::game
