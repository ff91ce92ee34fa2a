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
#include "game/LevelClock.h"
#include "game/Tables.h"

namespace zavelle {

class BitmapFont;
class CommandTarget;
class InputDevice;
class KeyboardInput;
class NumberDisplay;
class PaletteSink;
class SoundDevice;
class Sprite;
struct ShellState;

// Where the game sends the one command it issues itself (40028, start from the title).
class CommandTarget {
  public:
    virtual ~CommandTarget() = default;
    virtual void postCommand(std::uint16_t command) = 0;
};

inline constexpr std::uint16_t kStartGameCommand = 40028;

// What the game is built with: the keyboard it reads, the mouse the Stage also polls, the
// window that takes its palette and its command, the sound device, and the shell's switches.
struct GameServices {
    KeyboardInput* keyboard = nullptr;
    InputDevice* mouse = nullptr;
    PaletteSink* paletteSink = nullptr;
    CommandTarget* commands = nullptr;
    SoundDevice* soundDevice = nullptr;  // required
    const ShellState* shell = nullptr;
};

class BarGame : public Stage {
    GameServices services_;  // first: the effects below are built with its sound device
    // The meters' private pictures; they outlive the Screens that show them.
    std::array<std::unique_ptr<Image>, 3> tableMeterImages_;
    std::unique_ptr<Image> glassMeterImage_;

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
    Screen interludeScreen;
    std::int32_t scoreTenths = 0;
    Screen titleScreen;
    Screen playScreen;

    LevelClock levelClock;
    Random random;  // every draw of the rules; seeded from the clock at construction
    bool resultPictureChosen = false;
    std::int32_t character = 1;  // 0 Grumbo, 1 Lunetta

    // Pictures, by resource id.
    FrameSet playerFrames;     // 398
    FrameSet markerFrames;     // 399
    FrameSet guestFrames;      // 397
    FrameSet tableRowFrames;   // 401
    FrameSet fontFrames;       // 246
    FrameSet digitFrames;      // 392
    FrameSet barFrames;        // 388
    FrameSet titleFrames;      // 249
    FrameSet interludeFrames;  // 410

    // Effects, in load order.
    SoundEffect guestCall{*services_.soundDevice};        // 408
    SoundEffect satisfiedSecond{*services_.soundDevice};  // 405
    SoundEffect unused406{*services_.soundDevice};        // 406
    SoundEffect ambience{*services_.soundDevice};         // 407, looping
    SoundEffect satisfiedFirst{*services_.soundDevice};   // 403
    SoundEffect danceJingle{*services_.soundDevice};      // 404
    SoundEffect ownerWarning{*services_.soundDevice};     // 412
    MidiPlayer music;                                     // 402

    std::int32_t position = 0;  // 0..2 tables, 3 bar, 4 dance stage
    std::int32_t drink = 0;
    std::int32_t danceTimer = 0;
    std::int32_t danceGuestCount = 0;
    std::array<Sprite*, 6> danceGuests{};
    std::array<Table, 3> tables{};

    NumberDisplay* scoreDisplay = nullptr;
    NumberDisplay* dayDisplay = nullptr;
    NumberDisplay* chancesCounter = nullptr;

    std::array<Sprite*, 3> tableMeters{};
    Sprite* glassMeter = nullptr;
    std::array<Sprite*, 3> complaintMarkers{};
    std::array<Sprite*, 3> warningIcons{};
    std::array<Sprite*, 3> warningSlots{};

    // The looping ambience has been started since effects were last switched on.
    static bool ambienceStarted;

  private:
    void titleFrame();
    void playFrame();
    void interludeFrame();

    void arrival();
    void updateTableMeters();
    void updateTables();
    bool servingLock(std::int32_t table) const;
    void dropDanceGuests();

    Sprite* layerSprite(Screen& screen, std::int32_t layer);
    Sprite* newMeter(std::unique_ptr<Image>& image, std::int32_t frame, std::int32_t fallbackWidth,
                     std::int32_t fallbackHeight);
    void refreshMeter(Image& image, std::int32_t frame, std::int32_t eraseWidth,
                      std::int32_t eraseHeight);
};

}  // namespace zavelle
