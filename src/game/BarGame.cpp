#include "game/BarGame.h"

#include <algorithm>
#include <string>

#include "audio/SoundDevice.h"
#include "engine/BitmapFont.h"
#include "engine/ByteReader.h"
#include "engine/InputDevice.h"
#include "engine/NumberDisplay.h"
#include "engine/PictureNode.h"
#include "engine/Sprite.h"
#include "game/FillRect.h"
#include "platform/Services.h"
#include "ui/CommandIds.h"

namespace zavelle::game {

using engine::Sprite;

namespace {

// Layers the game finds its nodes by (bucket kind 1).
constexpr std::int32_t kPlayerLayer = 13;
constexpr std::int32_t kSecondPlayerLayer = 12;
constexpr std::int32_t kRefillHintLayer = 3;
constexpr std::int32_t kTitleArrowLayer = 0;
constexpr std::int32_t kFirstPrizeLayer = 5;

// The player's poses: the frame is pose + 6 x character.
constexpr std::int32_t kFillingPose = 4;
constexpr std::int32_t kServingPose = 3;
constexpr std::int32_t kStandingPose = 5;

constexpr float kTableMeterX[3] = {90, 230, 370};
constexpr float kComplaintX[3] = {90, 210, 350};
constexpr float kWarningX[3] = {25, 60, 95};

Sprite* newSprite(engine::FrameSet& frames, std::int32_t frame, float x, float y, float depth,
                  std::int32_t layer = 0) {
    auto* sprite = new Sprite(&frames);
    sprite->setFrameRange(frame, frame);
    sprite->setPosition(x, y, depth);
    sprite->layer = layer;
    return sprite;
}

std::int32_t frameOf(std::int32_t pose, std::int32_t character) { return pose + 6 * character; }

}  // namespace

BarGame::BarGame(const GameServices& services)
    : Stage(services.keyboard, services.mouse, services.paletteSink), services_(services) {
    rulesOnly = services.rulesOnly;
    // The Screens, the clock, the empty pictures and effects and the music are members.
    // The seed, the Stage's clock base and the first day's start are one reading of the clock.
    frameTime_ = clockBase;
    random_.seed(clockBase);
    music_.setStreamSystem(services.music);
    loadSounds();
    loadPictures();
    loadMusic();
    makeCounters();
    buildPlayScreen();
    buildTitleScreen();
    buildInterludeScreen();
    startDay();
    newGame();
}

BarGame::~BarGame() = default;

void BarGame::loadSounds() {
    guestCall_.load(408);
    satisfiedSecond_.load(405);
    unused406_.load(406);
    ambience_.load(407);
    ambience_.looping = true;
    satisfiedFirst_.load(403);
    danceJingle_.load(404);
    ownerWarning_.load(412);
}

void BarGame::loadPictures() {
    playerFrames_.loadFrameSet(398);
    markerFrames_.loadFrameSet(399);
    guestFrames_.loadFrameSet(397);
    tableRowFrames_.loadFrameSet(401);
    fontFrames_.loadFrameSet(246);
    digitFrames_.loadFrameSet(392);
    barFrames_.loadFrameSet(388);
    titleFrames_.loadFrameSet(249);
    interludeFrames_.loadFrameSet(410);
}

void BarGame::loadMusic() {
    engine::ByteReader reader;
    if (reader.load(402)) music_.load(reader.data, reader.dataSize);
}

// The money and the day under the bar, the chances outside the picture, and the day clock.
void BarGame::makeCounters() {
    scoreDisplay_ = new engine::NumberDisplay(&digitFrames_);
    scoreDisplay_->spacing = 1;
    scoreDisplay_->align = engine::NumberDisplay::Left;
    scoreDisplay_->setPosition(246, 309, 0);
    dayDisplay_ = new engine::NumberDisplay(&digitFrames_);
    dayDisplay_->spacing = 0;
    dayDisplay_->align = engine::NumberDisplay::Left;
    dayDisplay_->setPosition(396, 308, 0);
    chancesCounter_ = new engine::NumberDisplay(guestFrames_.frameAt(0), 3);
    chancesCounter_->spacing = 0;
    chancesCounter_->setPosition(1200, 320, 0);
    chancesCounter_->set(3);
    levelClock_.setDigits(&digitFrames_);
    levelClock_.setLength(20, 0);
    levelClock_.restart(frameTime_);
}

// The bar, back to front by the order the nodes are added in.
void BarGame::buildPlayScreen() {
    addMeters();
    playScreen_.palette.loadFromBitmap(390);
    playScreen_.addPersistent(new engine::PictureNode(&barFrames_));
    playScreen_.addPersistent(newSprite(tableRowFrames_, 0, 234, 197, -400));
    addMarkers();
    addPlayer();
    playScreen_.addPersistent(dayDisplay_);
    playScreen_.addPersistent(scoreDisplay_);
    playScreen_.addPersistent(chancesCounter_);
    addTextGrid(playScreen_);
}

// The table meters and the glass meter, each over a private copy of its bar picture.
void BarGame::addMeters() {
    for (int i = 0; i < 3; ++i) {
        tableMeters_[i] = newMeter(tableMeterImages_[i], 4, 59, 8);
        tableMeters_[i]->setPosition(kTableMeterX[i], 250, -350);
        playScreen_.addPersistent(tableMeters_[i]);
    }
    glassMeter_ = newMeter(glassMeterImage_, 5, 40, 7);
    glassMeter_->setPosition(370, 250, -350);
    playScreen_.addPersistent(glassMeter_);
}

// The question marks over the tables and the row of warnings, received and not.
void BarGame::addMarkers() {
    for (int i = 0; i < 3; ++i) {
        complaintMarkers_[i] = newSprite(markerFrames_, 0, kComplaintX[i], 140, -400);
        complaintMarkers_[i]->visible = false;
        playScreen_.addPersistent(complaintMarkers_[i]);
    }
    for (int i = 0; i < 3; ++i) {
        warningIcons_[i] = newSprite(markerFrames_, 2, kWarningX[i], 313, -50);
        warningIcons_[i]->visible = false;
        playScreen_.addPersistent(warningIcons_[i]);
    }
    for (int i = 0; i < 3; ++i) {
        warningSlots_[i] = newSprite(markerFrames_, 1, kWarningX[i], 313, -50);
        playScreen_.addPersistent(warningSlots_[i]);
    }
}

// The player, the sprite that stands in for it at the rightmost table, and the refill arrow.
void BarGame::addPlayer() {
    const std::int32_t standing = frameOf(kStandingPose, bar_.character);
    playScreen_.addPersistent(newSprite(playerFrames_, standing, 60, 70, -300, kPlayerLayer));
    Sprite* second = newSprite(playerFrames_, standing, 60, 70, -300, kSecondPlayerLayer);
    second->visible = false;
    playScreen_.addPersistent(second);
    auto* hint = new Sprite(&markerFrames_);
    hint->setFrameRange(3, 3);
    hint->setXY(125, 80);
    hint->layer = kRefillHintLayer;
    playScreen_.addPersistent(hint);
}

// The title picture and the arrow under the chosen character (Lunetta at first).
void BarGame::buildTitleScreen() {
    titleScreen_.palette.loadFromBitmap(389);
    titleScreen_.add(new engine::PictureNode(&titleFrames_));
    auto* arrow = new Sprite(&titleFrames_);
    arrow->setFrameRange(1, 1);
    arrow->setXY(100, 230);
    arrow->layer = kTitleArrowLayer;
    titleScreen_.add(arrow);
}

// The promotional picture and the three prize strips, one of which each visit shows.
void BarGame::buildInterludeScreen() {
    interludeScreen_.palette.loadFromBitmap(391);
    auto* picture = new engine::PictureNode(&interludeFrames_);
    picture->layer = 2;
    interludeScreen_.add(picture);
    for (int i = 0; i < 3; ++i) {
        Sprite* strip = newSprite(interludeFrames_, i + 1, 220, 290, 100, kFirstPrizeLayer + i);
        strip->visible = false;
        interludeScreen_.addPersistent(strip);
    }
    interludeText_ = addTextGrid(interludeScreen_);
}

// A text grid in the game's font over the screen's picture (empty until written).
engine::BitmapFont* BarGame::addTextGrid(engine::Screen& screen) {
    auto* grid = new engine::BitmapFont();
    grid->setFont(&fontFrames_);
    grid->setGridSize(80, 40);
    grid->setPosition(40, 24, 100);
    screen.addPersistent(grid);
    return grid;
}

// After a lost game the interlude says so, with the final money, in the language in force
// (written every frame, so a language switch shows at once); after a day it stays empty.
// Drawing only: nothing of the rules reads it.
void BarGame::writeGameOver() {
    if (!interludeText_) return;
    interludeText_->clearText();
    if (!gameOver || !services_.text) return;
    const char* head = services_.text("[gameover_head]");
    const char* money = services_.text("[gameover_money]");
    if (!head || !money) return;
    // One line above the promotion's logo; the grid starts 40 pixels in, so column 22 is
    // the picture's middle.
    const std::string line =
        std::string(head) + "   " + money + " " + std::to_string(scoreDisplay_->get());
    const auto column = std::max<std::int32_t>(0, 22 - static_cast<std::int32_t>(line.size()) / 2);
    interludeText_->setText(column, 0, line);
}

Sprite* BarGame::newMeter(std::unique_ptr<engine::Image>& image, std::int32_t frame,
                          std::int32_t fallbackWidth, std::int32_t fallbackHeight) {
    const engine::Image* source =
        markerFrames_.frameCount() > frame ? markerFrames_.frameAt(frame) : nullptr;
    if (source) {
        image = std::make_unique<engine::Image>(source->width, source->height);
        image->copyOpaque(*source, 0, 0);
    } else {
        // No picture: an invisible bar of the drawn size, so the meter still works.
        image = std::make_unique<engine::Image>(fallbackWidth, fallbackHeight);
        image->fill(engine::kTransparentIndex);
    }
    image->hasTransparency = true;
    return new Sprite(image.get());
}

void BarGame::refreshMeter(engine::Image& image, std::int32_t frame, std::int32_t eraseWidth,
                           std::int32_t eraseHeight) {
    if (markerFrames_.frameCount() > frame) image.blit(*markerFrames_.frameAt(frame), 0, 0);
    fillRect(image, 2, 2, eraseWidth, eraseHeight, engine::kTransparentIndex);
    image.hasTransparency = true;
}

Sprite* BarGame::layerSprite(engine::Screen& screen, std::int32_t layer) {
    return static_cast<Sprite*>(screen.firstInLayer(1, layer));
}

BarGame::ScreenId BarGame::currentScreenId() const {
    const engine::Screen* current = getCurrentScreen();
    if (current == &titleScreen_) return ScreenId::Title;
    if (current == &playScreen_) return ScreenId::Play;
    if (current == &interludeScreen_) return ScreenId::Interlude;
    return ScreenId::None;
}

std::int32_t BarGame::money() const { return scoreDisplay_->get(); }
std::int32_t BarGame::day() const { return dayDisplay_->get(); }
std::int32_t BarGame::chances() const { return chancesCounter_->get(); }

std::int32_t BarGame::guestSprites() const {
    std::int32_t n = 0;
    auto count = [&](engine::NodeList& list) {
        for (engine::SceneNode* node = list.first(); node; node = list.next()) {
            auto* sprite = dynamic_cast<Sprite*>(node);
            if (sprite && sprite->frameSet == &guestFrames_ && !sprite->expired) ++n;
        }
    };
    // Walking a list moves its cursor only; the nodes are not changed.
    auto& screen = const_cast<engine::Screen&>(playScreen_);
    count(screen.allNodes);
    count(screen.pendingNodes);
    return n;
}

void BarGame::dropDanceGuests() {
    // An expired guest leaves the play screen's persistent list too; the other lists drop
    // it at the next update. Kept there, every show and every day would add its guests to
    // the list for the rest of the session.
    engine::NodeList& persistent = playScreen_.persistentNodes;
    for (Sprite*& guest : danceGuests_) {
        if (!guest) continue;
        guest->expired = true;
        for (engine::SceneNode* node = persistent.first(); node; node = persistent.next()) {
            if (node == guest) {
                persistent.removeCurrent();
                break;
            }
        }
        guest = nullptr;
    }
}

void BarGame::skipTime(std::uint32_t ms) {
    const auto start = static_cast<std::uint32_t>(levelClock_.startTime.get());
    levelClock_.startTime.set(static_cast<std::int32_t>(start + ms));
    resyncClock();
}

void BarGame::newGame() {
    dropDanceGuests();
    bar_.scoreTenths = 0;
    bar_.drink = 0;
    startRequested = false;
    onTitle = true;
    firstFlag = false;
    gameOver = true;
    setNextScreen(&titleScreen_);
    chancesCounter_->set(3);
    scoreDisplay_->set(0);
    dayDisplay_->set(1);
}

void BarGame::startDay() {
    bar_.danceTimer = 0;
    bar_.resultPictureChosen = false;
    bar_.position = 0;
    bar_.drink = kFullGlass;
    bar_.danceGuestCount = 0;
    dropDanceGuests();
    for (Table& table : bar_.tables) table = Table{};
    gameOver = false;
    for (Sprite* marker : complaintMarkers_) marker->visible = false;
    playScreen_.reset();
    if (Sprite* player = layerSprite(playScreen_, kPlayerLayer)) {
        player->setPosition(104, 160, -10);
        player->setBlinking(true);
        showPose(player, kStandingPose);
    }
    levelClock_.tickMs = 40;
    levelClock_.restart(frameTime_);
}

void BarGame::onFrame() {
    frameTime_ = platform::timeGetTime();
    if (!rulesOnly) followSwitches();  // sound only: no rule reads it
    engine::Screen* current = getCurrentScreen();
    if (!current || current->held) return;
    onTitle = false;
    if (current == &titleScreen_)
        titleFrame();
    else if (current == &playScreen_)
        playFrame();
    else if (current == &interludeScreen_)
        interludeFrame();
}

// Music and effects follow the Settings menu; the ambience starts on the play screen and
// then loops on every screen until effects are switched off.
void BarGame::followSwitches() {
    const AudioSwitches* switches = services_.switches;
    const bool musicOn = switches ? switches->musicEnabled : true;
    const bool effectsOn = switches ? switches->effectsEnabled : true;
    if (musicOn)
        music_.play();
    else
        music_.stop();
    if (effectsOn) {
        if (services_.soundDevice) services_.soundDevice->muted = false;
        if (!ambienceStarted_ && getCurrentScreen() == &playScreen_) {
            ambience_.play();
            ambienceStarted_ = true;
        }
    } else {
        if (services_.soundDevice) services_.soundDevice->muted = true;
        ambience_.stop();
        ambienceStarted_ = false;
    }
}

// LEFT and RIGHT choose the character; SPACE or ENTER asks the shell to start, which it
// grants through startRequested, seen by the next frame.
void BarGame::titleFrame() {
    onTitle = true;
    Sprite* arrow = layerSprite(titleScreen_, kTitleArrowLayer);
    if (keys().xHit > 0) {
        bar_.character = 0;
        if (arrow) arrow->setXY(345, 230);
    }
    if (keys().xHit < 0) {
        bar_.character = 1;
        if (arrow) arrow->setXY(100, 230);
    }
    if (keys().buttonAHit || keys().buttonBHit) {
        if (services_.commands) services_.commands->postCommand(ui::kCmdStart);
    } else if (startRequested) {
        startRequested = false;
        gameOver = false;
        startDay();
        setNextScreen(&playScreen_);
    }
}

// One frame of the bar; the pose starts as standing and the steps may change it.
void BarGame::playFrame() {
    std::int32_t pose = kStandingPose;
    Sprite* player = runDayClock();
    moveBetweenPlaces();
    startDanceShow();
    fillGlass(pose);
    callDuringShow();
    serve(pose);
    if (!rulesOnly) {
        showRefillHint();
        updateTableMeters();
        updateGlassMeter();
        updateWarningIcons();
    }
    runDanceShow(pose);
    showPose(player, pose);
    danceGuestArrives();
    clampPosition();
    placePlayer(player, pose);
    showMoney();
    arrival();
    updateTables();
    endDayOrGame();
    clampMoneyDisplay();
}

// The day clock; the player blinks for the first ticks of a day.
Sprite* BarGame::runDayClock() {
    levelClock_.update(frameTime_);
    if (rulesOnly) return nullptr;
    Sprite* player = layerSprite(playScreen_, kPlayerLayer);
    if (player && levelClock_.secondsValue() < 50) player->setBlinking(false);
    return player;
}

// Tables left to right, the bar above the leftmost, the dance stage right of the bar; no
// move during a show, and none away from a table while pouring into it.
void BarGame::moveBetweenPlaces() {
    if (bar_.danceTimer != 0) return;
    std::int32_t& position = bar_.position;
    if (keys().xHit > 0 && position < 2 && !servingLock(position)) position += 1;
    if (keys().xHit < 0 && position < kAtBar && !servingLock(position)) {
        position -= 1;
        if (position < 0) position = 0;
    }
    if (keys().yHit < 0 && position == 0) position = kAtBar;
    if (keys().yHit > 0 && position == kAtBar) position = 0;
    if (keys().xHit > 0 && position == kAtBar) position = kAtDanceStage;
    if (keys().xHit < 0 && position == kAtDanceStage) position = kAtBar;
}

bool BarGame::servingLock(std::int32_t p) const {
    if (p < 0 || p > 2) return false;
    const Table& table = bar_.tables[static_cast<std::size_t>(p)];
    return keys().buttonADown && !table.satisfied && bar_.drink > 0 && table.anyOccupied();
}

void BarGame::startDanceShow() {
    if (keys().buttonAHit && bar_.position == kAtDanceStage && bar_.danceTimer == 0 &&
        bar_.danceGuestCount > 0)
        bar_.danceTimer = kDanceFrames;
}

// At the bar the glass is filled at once.
void BarGame::fillGlass(std::int32_t& pose) {
    if (keys().buttonADown && bar_.position == kAtBar && bar_.danceTimer == 0 &&
        bar_.drink < kFullGlass) {
        bar_.drink = kFullGlass;
        pose = kFillingPose;
    }
}

// Guests call now and then during a show.
void BarGame::callDuringShow() {
    if (bar_.danceTimer != 0 && random_.next() % 70 == 0) guestCall_.play();
}

// Pouring into the table the player stands at, until its guests drink up or it is full.
void BarGame::serve(std::int32_t& pose) {
    if (!keys().buttonADown || bar_.position >= kAtBar || bar_.danceTimer != 0 || bar_.drink <= 0)
        return;
    Table& table = bar_.tables[static_cast<std::size_t>(bar_.position)];
    if (table.anyOccupied() && table.served < kServedCap && !table.anyLeaving()) {
        table.served += 100;
        bar_.drink -= 17;
        pose = kServingPose;
    }
}

// The down arrow over the bar while SPACE is held at a table with an empty glass.
void BarGame::showRefillHint() {
    if (Sprite* hint = layerSprite(playScreen_, kRefillHintLayer))
        hint->visible =
            keys().buttonADown && bar_.position < kAtBar && bar_.danceTimer == 0 && bar_.drink <= 0;
}

// The glass meter: one column of the bar erased for a full glass, 36 for an empty one.
void BarGame::updateGlassMeter() { refreshMeter(*glassMeterImage_, 5, 36 - bar_.drink / 37, 3); }

// The warnings received fill the row from the left.
void BarGame::updateWarningIcons() {
    for (int i = 0; i < 3; ++i) {
        warningIcons_[i]->visible = false;
        warningSlots_[i]->visible = true;
    }
    for (int i = 0; i < 3 - chances() && i < 3; ++i) {
        warningIcons_[i]->visible = true;
        warningSlots_[i]->visible = false;
    }
}

// A running show: the dance poses, the jingle three frames in, and at its end the bonus
// while the waiting dance guests leave.
void BarGame::runDanceShow(std::int32_t& pose) {
    if (bar_.danceTimer == 0) return;
    static constexpr std::int32_t kDancePoses[10] = {1, 0, 1, 0, 2, 0, 1, 0, 2, 0};
    pose = kDancePoses[(bar_.danceTimer - 1) / 10];
    if (bar_.danceTimer == 97) danceJingle_.play();
    bar_.danceTimer -= 1;
    if (bar_.danceTimer == 0) {
        bar_.scoreTenths += kDanceBonusTenths;
        pose = kStandingPose;
        bar_.danceGuestCount = 0;
        dropDanceGuests();
    }
}

void BarGame::showPose(Sprite* sprite, std::int32_t pose) {
    const std::int32_t frame = frameOf(pose, bar_.character);
    if (sprite) sprite->setFrameRange(frame, frame);
}

// Now and then one more guest (of four at most) gathers at the dance stage.
void BarGame::danceGuestArrives() {
    if (bar_.danceGuestCount >= 4 || random_.next() % 40 != 0) return;
    bar_.danceGuestCount += 1;
    const std::int32_t look = 12 + random_.next() % 2;
    const std::int32_t x = (random_.next() % 100 + 340) & 0xFF0;
    if (rulesOnly) return;
    auto* guest = new Sprite(&playerFrames_);
    guest->setFrameRange(look, look);
    guest->setPosition(static_cast<float>(x), 120, -200);
    danceGuests_[static_cast<std::size_t>(bar_.danceGuestCount)] = guest;
    playScreen_.addPersistent(guest);
}

void BarGame::clampPosition() {
    if (bar_.position < 0) bar_.position = 0;
    if (bar_.position > kAtDanceStage) bar_.position = kAtDanceStage;
}

// The player and the glass meter by the place; at the rightmost table the second sprite
// stands in for the player.
void BarGame::placePlayer(Sprite* player, std::int32_t pose) {
    Sprite* second = layerSprite(playScreen_, kSecondPlayerLayer);
    if (!player || !second) return;
    second->visible = false;
    switch (bar_.position) {
        case 0:
            player->setXY(107, 160);
            glassMeter_->setXY(105, 110);
            break;
        case 1:
            player->setXY(228, 160);
            player->visible = true;
            glassMeter_->setXY(230, 110);
            break;
        case 2:
            player->setXY(360, 160);
            player->visible = false;
            second->setXY(360, 160);
            second->visible = true;
            showPose(second, pose);
            glassMeter_->setXY(360, 110);
            break;
        case kAtBar:
            player->setXY(137, 120);
            player->visible = true;
            glassMeter_->setXY(137, 50);
            break;
        case kAtDanceStage:
            player->visible = true;
            if (bar_.danceTimer != 0)
                player->setXY(319, 100);
            else
                player->setXY(250, 120);
            glassMeter_->setXY(2400, 100);
            break;
    }
}

void BarGame::showMoney() { scoreDisplay_->set(bar_.scoreTenths / 10); }

// The clock ran out: the interlude, a day further. The last chance lost: the interlude,
// game over (which wins when both happen in one frame). The bar stands still a while.
void BarGame::endDayOrGame() {
    if (levelClock_.runOut) {
        gameOver = false;
        setNextScreen(&interludeScreen_);
        dayDisplay_->add(1);
        playScreen_.hold(30);
    }
    if (chances() <= 0) {
        gameOver = true;
        setNextScreen(&interludeScreen_);
        playScreen_.hold(30);
    }
}

// The display never shows a debt.
void BarGame::clampMoneyDisplay() {
    if (scoreDisplay_->get() < 0) scoreDisplay_->set(0);
}

// One prize strip a visit; SPACE or ENTER goes on to the next day, or after a lost game
// back to the title.
void BarGame::interludeFrame() {
    if (!bar_.resultPictureChosen) {
        for (int i = 0; i < 3; ++i)
            if (Sprite* strip = layerSprite(interludeScreen_, kFirstPrizeLayer + i))
                strip->visible = false;
        if (Sprite* strip = layerSprite(interludeScreen_, kFirstPrizeLayer + random_.next() % 3))
            strip->visible = true;
        bar_.resultPictureChosen = true;
    }
    if (!rulesOnly) writeGameOver();
    if (keys().buttonAHit || keys().buttonBHit) {
        if (gameOver) {
            newGame();
        } else {
            startDay();
            setNextScreen(&playScreen_);
        }
    }
}

}  // namespace zavelle::game
