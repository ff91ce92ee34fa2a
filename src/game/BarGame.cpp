#include "game/BarGame.h"

#include <cstdlib>

#include "audio/SoundDevice.h"
#include "engine/BitmapFont.h"
#include "engine/ByteReader.h"
#include "engine/NumberDisplay.h"
#include "engine/PictureNode.h"
#include "engine/Sprite.h"
#include "game/FillRect.h"
#include "ui/KeyboardInput.h"
#include "platform/Services.h"
#include "shell/ShellState.h"

namespace zavelle {

bool BarGame::ambienceStarted = false;

namespace {

// Layers the game finds its nodes by (bucket kind 1).
constexpr std::int32_t kPlayerLayer = 13;
constexpr std::int32_t kSecondPlayerLayer = 12;
constexpr std::int32_t kRefillHintLayer = 3;
constexpr std::int32_t kTitleArrowLayer = 0;
constexpr std::int32_t kFirstPrizeLayer = 5;

constexpr float kTableMeterX[3] = {90, 230, 370};
constexpr float kComplaintX[3] = {90, 210, 350};
constexpr float kWarningX[3] = {25, 60, 95};

Sprite* newSprite(FrameSet& frames, std::int32_t frame, float x, float y, float depth,
                  std::int32_t layer = 0) {
    auto* sprite = new Sprite(&frames);
    sprite->setFrameRange(frame, frame);
    sprite->setPosition(x, y, depth);
    sprite->layer = layer;
    return sprite;
}

}  // namespace

BarGame::BarGame(const GameServices& services)
    : Stage(services.keyboard, services.mouse, services.paletteSink), services_(services) {
    // The Screens, the clock, the empty pictures and effects and the music are members.
    random.seed(platform::timeGetTime());

    guestCall.load(408);
    satisfiedSecond.load(405);
    unused406.load(406);
    ambience.load(407);
    ambience.looping = true;
    satisfiedFirst.load(403);
    danceJingle.load(404);
    ownerWarning.load(412);

    playerFrames.loadFrameSet(398);
    markerFrames.loadFrameSet(399);
    guestFrames.loadFrameSet(397);
    tableRowFrames.loadFrameSet(401);
    fontFrames.loadFrameSet(246);
    digitFrames.loadFrameSet(392);
    barFrames.loadFrameSet(388);
    titleFrames.loadFrameSet(249);
    interludeFrames.loadFrameSet(410);

    {
        ByteReader reader;
        if (reader.load(402)) music.load(reader.data, reader.dataSize);
    }

    scoreDisplay = new NumberDisplay(&digitFrames);
    scoreDisplay->spacing = 1;
    scoreDisplay->align = NumberDisplay::Left;
    scoreDisplay->setPosition(246, 309, 0);
    dayDisplay = new NumberDisplay(&digitFrames);
    dayDisplay->spacing = 0;
    dayDisplay->align = NumberDisplay::Left;
    dayDisplay->setPosition(396, 308, 0);
    chancesCounter = new NumberDisplay(guestFrames.frameAt(0), 3);
    chancesCounter->spacing = 0;
    chancesCounter->setPosition(1200, 320, 0);
    chancesCounter->set(3);

    for (int i = 0; i < 3; ++i) {
        tableMeters[i] = newMeter(tableMeterImages_[i], 4, 59, 8);
        tableMeters[i]->setPosition(kTableMeterX[i], 250, -350);
        playScreen.addPersistent(tableMeters[i]);
    }
    glassMeter = newMeter(glassMeterImage_, 5, 40, 7);
    glassMeter->setPosition(370, 250, -350);
    playScreen.addPersistent(glassMeter);

    playScreen.palette.loadFromBitmap(390);
    titleScreen.palette.loadFromBitmap(389);
    interludeScreen.palette.loadFromBitmap(391);

    playScreen.addPersistent(new PictureNode(&barFrames));
    levelClock.setDigits(&digitFrames);
    levelClock.setLength(20, 0);
    levelClock.restart();

    titleScreen.add(new PictureNode(&titleFrames));

    playScreen.addPersistent(newSprite(tableRowFrames, 0, 234, 197, -400));
    for (int i = 0; i < 3; ++i) {
        complaintMarkers[i] = newSprite(markerFrames, 0, kComplaintX[i], 140, -400);
        complaintMarkers[i]->visible = false;
        playScreen.addPersistent(complaintMarkers[i]);
    }
    for (int i = 0; i < 3; ++i) {
        warningIcons[i] = newSprite(markerFrames, 2, kWarningX[i], 313, -50);
        warningIcons[i]->visible = false;
        playScreen.addPersistent(warningIcons[i]);
    }
    for (int i = 0; i < 3; ++i) {
        warningSlots[i] = newSprite(markerFrames, 1, kWarningX[i], 313, -50);
        playScreen.addPersistent(warningSlots[i]);
    }
    const std::int32_t standing = 6 * character + 5;
    playScreen.addPersistent(newSprite(playerFrames, standing, 60, 70, -300, kPlayerLayer));
    Sprite* second = newSprite(playerFrames, standing, 60, 70, -300, kSecondPlayerLayer);
    second->visible = false;
    playScreen.addPersistent(second);
    {
        auto* arrow = new Sprite(&titleFrames);
        arrow->setFrameRange(1, 1);
        arrow->setXY(100, 230);
        arrow->layer = kTitleArrowLayer;
        titleScreen.add(arrow);
    }
    {
        auto* hint = new Sprite(&markerFrames);
        hint->setFrameRange(3, 3);
        hint->setXY(125, 80);
        hint->layer = kRefillHintLayer;
        playScreen.addPersistent(hint);
    }
    playScreen.addPersistent(dayDisplay);
    playScreen.addPersistent(scoreDisplay);
    playScreen.addPersistent(chancesCounter);

    danceGuests.fill(nullptr);
    startDay();

    {
        auto* picture = new PictureNode(&interludeFrames);
        picture->layer = 2;
        interludeScreen.add(picture);
        for (int i = 0; i < 3; ++i) {
            Sprite* strip = newSprite(interludeFrames, i + 1, 220, 290, 100, kFirstPrizeLayer + i);
            strip->visible = false;
            interludeScreen.addPersistent(strip);
        }
        // One empty text grid each; nothing is ever written into them.
        for (Screen* screen : {&playScreen, &interludeScreen}) {
            auto* grid = new BitmapFont();
            grid->setFont(&fontFrames);
            grid->setGridSize(80, 40);
            grid->setPosition(40, 24, 100);
            screen->addPersistent(grid);
        }
    }

    newGame();
}

BarGame::~BarGame() = default;

Sprite* BarGame::newMeter(std::unique_ptr<Image>& image, std::int32_t frame,
                          std::int32_t fallbackWidth, std::int32_t fallbackHeight) {
    const Image* source = markerFrames.frameCount() > frame ? markerFrames.frameAt(frame) : nullptr;
    if (source) {
        image = std::make_unique<Image>(source->width, source->height);
        image->copyOpaque(*source, 0, 0);
    } else {
        // No picture: an invisible bar of the drawn size, so the meter still works.
        image = std::make_unique<Image>(fallbackWidth, fallbackHeight);
        image->fill(kTransparentIndex);
    }
    image->hasTransparency = true;
    return new Sprite(image.get());
}

void BarGame::refreshMeter(Image& image, std::int32_t frame, std::int32_t eraseWidth,
                           std::int32_t eraseHeight) {
    if (markerFrames.frameCount() > frame) image.blit(*markerFrames.frameAt(frame), 0, 0);
    fillRect(image, 2, 2, eraseWidth, eraseHeight, kTransparentIndex);
    image.hasTransparency = true;
}

Sprite* BarGame::layerSprite(Screen& screen, std::int32_t layer) {
    return static_cast<Sprite*>(screen.firstInLayer(1, layer));
}

std::int32_t BarGame::day() const { return dayDisplay->get(); }
std::int32_t BarGame::chances() const { return chancesCounter->get(); }
std::int32_t BarGame::money() const { return scoreDisplay->get(); }

void BarGame::dropDanceGuests() {
    // An expired guest leaves the play screen's persistent list too; the other lists drop
    // it at the next update. Kept there, every show and every day would add its guests to
    // the list for the rest of the session.
    NodeList& persistent = playScreen.persistentNodes;
    for (Sprite*& guest : danceGuests) {
        if (!guest) continue;
        guest->expired = true;
        for (SceneNode* node = persistent.first(); node; node = persistent.next()) {
            if (node == guest) {
                persistent.removeCurrent();
                break;
            }
        }
        guest = nullptr;
    }
}

void BarGame::newGame() {
    dropDanceGuests();
    scoreTenths = 0;
    drink = 0;
    startRequested = false;
    onTitle = true;
    firstFlag = false;
    gameOver = true;
    setNextScreen(&titleScreen);
    chancesCounter->set(3);
    scoreDisplay->set(0);
    dayDisplay->set(1);
}

void BarGame::startDay() {
    danceTimer = 0;
    resultPictureChosen = false;
    position = 0;
    drink = kFullGlass;
    danceGuestCount = 0;
    dropDanceGuests();
    for (Table& table : tables) table = Table{};
    gameOver = false;
    for (Sprite* marker : complaintMarkers) marker->visible = false;
    playScreen.reset();
    if (Sprite* player = layerSprite(playScreen, kPlayerLayer)) {
        player->setPosition(104, 160, -10);
        player->setBlinking(true);
        const std::int32_t standing = 6 * character + 5;
        player->setFrameRange(standing, standing);
    }
    levelClock.tickMs = 40;
    levelClock.restart();
}

void BarGame::onFrame() {
    const ShellState* shell = services_.shell;
    const bool musicOn = shell ? shell->musicEnabled : true;
    const bool effectsOn = shell ? shell->effectsEnabled : true;

    if (musicOn)
        music.play();
    else
        music.stop();
    if (effectsOn) {
        if (services_.soundDevice) services_.soundDevice->muted = false;
        if (!ambienceStarted && getCurrentScreen() == &playScreen) {
            ambience.play();
            ambienceStarted = true;
        }
    } else {
        if (services_.soundDevice) services_.soundDevice->muted = true;
        ambience.stop();
        ambienceStarted = false;
    }

    Screen* current = getCurrentScreen();
    if (!current || current->held) return;
    onTitle = false;
    if (current == &titleScreen)
        titleFrame();
    else if (current == &playScreen)
        playFrame();
    else if (current == &interludeScreen)
        interludeFrame();
}

void BarGame::titleFrame() {
    onTitle = true;
    const KeyboardInput& keys = *services_.keyboard;
    Sprite* arrow = layerSprite(titleScreen, kTitleArrowLayer);
    if (keys.xHit > 0) {
        character = 0;
        if (arrow) arrow->setXY(345, 230);
    }
    if (keys.xHit < 0) {
        character = 1;
        if (arrow) arrow->setXY(100, 230);
    }
    if (keys.buttonAHit || keys.buttonBHit) {
        if (services_.commands) services_.commands->postCommand(kStartGameCommand);
    } else if (startRequested) {
        startRequested = false;
        gameOver = false;
        startDay();
        setNextScreen(&playScreen);
    }
}

bool BarGame::servingLock(std::int32_t p) const {
    if (p < 0 || p > 2) return false;
    const Table& table = tables[static_cast<std::size_t>(p)];
    return services_.keyboard->buttonADown && !table.satisfied && drink > 0 && table.anyOccupied();
}

void BarGame::playFrame() {
    const KeyboardInput& keys = *services_.keyboard;
    std::int32_t pose = 5;

    // The day clock; the player blinks for the first ticks of a day.
    levelClock.update();
    Sprite* player = layerSprite(playScreen, kPlayerLayer);
    if (player && levelClock.secondsValue() < 50) player->setBlinking(false);

    // Movement.
    if (danceTimer == 0) {
        if (keys.xHit > 0 && position < 2 && !servingLock(position)) position += 1;
        if (keys.xHit < 0 && position < 3 && !servingLock(position)) {
            position -= 1;
            if (position < 0) position = 0;
        }
        if (keys.yHit < 0 && position == 0) position = 3;
        if (keys.yHit > 0 && position == 3) position = 0;
        if (keys.xHit > 0 && position == 3) position = 4;
        if (keys.xHit < 0 && position == 4) position = 3;
    }

    // Dance start.
    if (keys.buttonAHit && position == 4 && danceTimer == 0 && danceGuestCount > 0)
        danceTimer = kDanceFrames;

    // Filling at the bar.
    if (keys.buttonADown && position == 3 && danceTimer == 0 && drink < kFullGlass) {
        drink = kFullGlass;
        pose = 4;
    }

    // Guests call now and then during a show.
    if (danceTimer != 0 && random.next() % 70 == 0) guestCall.play();

    // Serving.
    if (keys.buttonADown && position < 3 && danceTimer == 0 && drink > 0) {
        Table& table = tables[static_cast<std::size_t>(position)];
        if (table.anyOccupied() && table.served < kServedCap && !table.anyLeaving()) {
            table.served += 100;
            drink -= 17;
            pose = 3;
        }
    }

    // The refill hint.
    if (Sprite* hint = layerSprite(playScreen, kRefillHintLayer))
        hint->visible = keys.buttonADown && position < 3 && danceTimer == 0 && drink <= 0;

    // Table meters.
    updateTableMeters();

    // Glass meter.
    refreshMeter(*glassMeterImage_, 5, 36 - drink / 37, 3);

    // Warning icons.
    for (int i = 0; i < 3; ++i) {
        warningIcons[i]->visible = false;
        warningSlots[i]->visible = true;
    }
    for (int i = 0; i < 3 - chances() && i < 3; ++i) {
        warningIcons[i]->visible = true;
        warningSlots[i]->visible = false;
    }

    // Dance show.
    if (danceTimer != 0) {
        static constexpr std::int32_t kDancePoses[10] = {1, 0, 1, 0, 2, 0, 1, 0, 2, 0};
        pose = kDancePoses[(danceTimer - 1) / 10];
        if (danceTimer == 97) danceJingle.play();
        danceTimer -= 1;
        if (danceTimer == 0) {
            scoreTenths += kDanceBonusTenths;
            pose = 5;
            danceGuestCount = 0;
            dropDanceGuests();
        }
    }

    // The player's pose.
    if (player) player->setFrameRange(pose + 6 * character, pose + 6 * character);

    // Dance guests arrive.
    if (danceGuestCount < 4 && random.next() % 40 == 0) {
        danceGuestCount += 1;
        auto* guest = new Sprite(&playerFrames);
        const std::int32_t look = 12 + random.next() % 2;
        guest->setFrameRange(look, look);
        const std::int32_t x = (random.next() % 100 + 340) & 0xFF0;
        guest->setPosition(static_cast<float>(x), 120, -200);
        danceGuests[static_cast<std::size_t>(danceGuestCount)] = guest;
        playScreen.addPersistent(guest);
    }

    // Keep the position in range.
    if (position < 0) position = 0;
    if (position > 4) position = 4;

    // Place the player and the glass meter.
    Sprite* second = layerSprite(playScreen, kSecondPlayerLayer);
    if (player && second) {
        second->visible = false;
        switch (position) {
            case 0:
                player->setXY(107, 160);
                glassMeter->setXY(105, 110);
                break;
            case 1:
                player->setXY(228, 160);
                player->visible = true;
                glassMeter->setXY(230, 110);
                break;
            case 2:
                player->setXY(360, 160);
                player->visible = false;
                second->setXY(360, 160);
                second->visible = true;
                second->setFrameRange(pose + 6 * character, pose + 6 * character);
                glassMeter->setXY(360, 110);
                break;
            case 3:
                player->setXY(137, 120);
                player->visible = true;
                glassMeter->setXY(137, 50);
                break;
            case 4:
                player->visible = true;
                if (danceTimer != 0)
                    player->setXY(319, 100);
                else
                    player->setXY(250, 120);
                glassMeter->setXY(2400, 100);
                break;
        }
    }

    // Money on the display.
    scoreDisplay->set(scoreTenths / 10);

    // Guests arrive; the tables are served, drink up, pay or walk out.
    arrival();
    updateTables();

    // Day done.
    if (levelClock.runOut) {
        gameOver = false;
        setNextScreen(&interludeScreen);
        dayDisplay->add(1);
        playScreen.hold(30);
    }
    // Game lost.
    if (chances() <= 0) {
        gameOver = true;
        setNextScreen(&interludeScreen);
        playScreen.hold(30);
    }
    // The display never shows a debt.
    if (scoreDisplay->get() < 0) scoreDisplay->set(0);
}

void BarGame::interludeFrame() {
    const KeyboardInput& keys = *services_.keyboard;
    if (!resultPictureChosen) {
        for (int i = 0; i < 3; ++i)
            if (Sprite* strip = layerSprite(interludeScreen, kFirstPrizeLayer + i))
                strip->visible = false;
        if (Sprite* strip = layerSprite(interludeScreen, kFirstPrizeLayer + random.next() % 3))
            strip->visible = true;
        resultPictureChosen = true;
    }
    if (keys.buttonAHit || keys.buttonBHit) {
        if (gameOver) {
            newGame();
        } else {
            startDay();
            setNextScreen(&playScreen);
        }
    }
}

}  // namespace zavelle
