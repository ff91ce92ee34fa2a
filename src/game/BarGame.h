#pragma once
// The bar game: three Screens (title, bar, interlude), their pictures, sounds and music,
// the state of the bar and its counters, and the per-frame rules.
#include <array>
#include <cstdint>
#include <memory>

#include "audio/MidiPlayer.h"
#include "audio/SoundEffect.h"
#include "engine/FrameSet.h"
#include "engine/Image.h"
#include "engine/Random.h"
#include "engine/Screen.h"
#include "engine/Stage.h"
#include "game/AudioSwitches.h"
#include "game/LevelClock.h"
#include "game/Tables.h"

namespace zavelle::audio {
class SoundDevice;
}  // namespace zavelle::audio
namespace zavelle::engine {
class BitmapFont;
class InputDevice;
class NumberDisplay;
class PaletteSink;
class Sprite;
}  // namespace zavelle::engine
namespace zavelle::ui {
class KeyboardInput;
}  // namespace zavelle::ui

namespace zavelle::game {

class CommandTarget;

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
    ui::KeyboardInput* keyboard = nullptr;
    engine::InputDevice* mouse = nullptr;
    engine::PaletteSink* paletteSink = nullptr;
    CommandTarget* commands = nullptr;
    audio::SoundDevice* soundDevice = nullptr;  // required
    const AudioSwitches* switches = nullptr;
};

class BarGame : public engine::Stage {
    GameServices services_;  // first: the effects below are built with its sound device
    // The meters' private pictures; they outlive the Screens that show them.
    std::array<std::unique_ptr<engine::Image>, 3> tableMeterImages_;
    std::unique_ptr<engine::Image> glassMeterImage_;

  public:
    explicit BarGame(const GameServices& services);
    ~BarGame() override;

    void onFrame() override;
    void newGame();
    void startDay();

    // Part of the tables' rules, public for the tests that drive them directly.
    void spawnGroups(std::int32_t groups);
    void clearGuests();

    std::int32_t day() const;
    std::int32_t chances() const;
    std::int32_t money() const;  // the money display's value

    // Screens, in construction order.
    engine::Screen interludeScreen;
    std::int32_t scoreTenths = 0;
    engine::Screen titleScreen;
    engine::Screen playScreen;

    LevelClock levelClock;
    engine::Random random;  // every draw of the rules; seeded from the clock at construction
    bool resultPictureChosen = false;
    std::int32_t character = 1;  // 0 Grumbo, 1 Lunetta

    // Pictures, by resource id.
    engine::FrameSet playerFrames;     // 398
    engine::FrameSet markerFrames;     // 399
    engine::FrameSet guestFrames;      // 397
    engine::FrameSet tableRowFrames;   // 401
    engine::FrameSet fontFrames;       // 246
    engine::FrameSet digitFrames;      // 392
    engine::FrameSet barFrames;        // 388
    engine::FrameSet titleFrames;      // 249
    engine::FrameSet interludeFrames;  // 410

    // Effects, in load order.
    audio::SoundEffect guestCall{*services_.soundDevice};        // 408
    audio::SoundEffect satisfiedSecond{*services_.soundDevice};  // 405
    audio::SoundEffect unused406{*services_.soundDevice};        // 406
    audio::SoundEffect ambience{*services_.soundDevice};         // 407, looping
    audio::SoundEffect satisfiedFirst{*services_.soundDevice};   // 403
    audio::SoundEffect danceJingle{*services_.soundDevice};      // 404
    audio::SoundEffect ownerWarning{*services_.soundDevice};     // 412
    audio::MidiPlayer music;                                     // 402

    std::int32_t position = 0;  // 0..2 tables, 3 bar, 4 dance stage
    std::int32_t drink = 0;
    std::int32_t danceTimer = 0;
    std::int32_t danceGuestCount = 0;
    std::array<engine::Sprite*, 6> danceGuests{};
    std::array<Table, 3> tables{};

    engine::NumberDisplay* scoreDisplay = nullptr;
    engine::NumberDisplay* dayDisplay = nullptr;
    engine::NumberDisplay* chancesCounter = nullptr;

    std::array<engine::Sprite*, 3> tableMeters{};
    engine::Sprite* glassMeter = nullptr;
    std::array<engine::Sprite*, 3> complaintMarkers{};
    std::array<engine::Sprite*, 3> warningIcons{};
    std::array<engine::Sprite*, 3> warningSlots{};

    // The looping ambience has been started since effects were last switched on.
    bool ambienceStarted = false;

  private:
    void titleFrame();
    void playFrame();
    void interludeFrame();

    void arrival();
    void updateTableMeters();
    void updateTables();
    bool servingLock(std::int32_t table) const;
    void dropDanceGuests();

    engine::Sprite* layerSprite(engine::Screen& screen, std::int32_t layer);
    engine::Sprite* newMeter(std::unique_ptr<engine::Image>& image, std::int32_t frame,
                             std::int32_t fallbackWidth, std::int32_t fallbackHeight);
    void refreshMeter(engine::Image& image, std::int32_t frame, std::int32_t eraseWidth,
                      std::int32_t eraseHeight);
};

}  // namespace zavelle::game
