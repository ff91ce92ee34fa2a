/*
 * Forwards the server's calls to the game's own functions and copies between the server's plain
 * structs and the game's types. Callers thus depend only on the header's types, and the form, key
 * and checksum rules stay in the game's sources. No state is kept between calls.
 */
#include "gamecode/GameCode.h"

#include <fstream>

#include "online/OnlineSettings.h"
#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"
#include "text/Cp1252.h"

namespace zavelle::server::game {

namespace online = ::zavelle::online;

FieldKey defaultFieldKey() {
    // Zeroed first, since the result of the parse is not looked at here.
    FieldKey key{};
    online::parseFieldKey(online::OnlineSettings::kDefaultFieldKey, key);
    return key;
}

bool parseFieldKey(std::string_view text, FieldKey& out) {
    return online::parseFieldKey(text, out);
}

std::string scramble(std::string_view text, const FieldKey& key) {
    return online::scrambleField(text, key);
}

bool programChecksum(const std::string& path, ProgramChecksum& out) {
    // The game reports 0 and 0 for a file it cannot open; here that is an error.
    if (!std::ifstream(path, std::ios::binary)) return false;
    // The stream opened for the test is already closed here; the checksum function opens the file
    // again by its path.
    online::FileChecksum sum = online::fileChecksum(path);
    out.checksum = sum.checksum;
    out.size = sum.size;
    return true;
}

std::string cp1252ToUtf8(std::string_view bytes) { return ::zavelle::text::cp1252ToUtf8(bytes); }

bool utf8ToCp1252(std::string_view utf8, std::string& out) {
    return ::zavelle::text::utf8ToCp1252Strict(utf8, out);
}

// The record holds what the player registers and the measurements what the game finds out about
// the machine; the game's builder takes the two apart from each other, with the key.
std::string buildGameForm(const GameForm& form, const FieldKey& key) {
    online::ScoreRegistration record;
    record.userName = form.userName;
    record.password = form.password;
    // A score of 1200 marked as tampered goes out as -1200; a score of 0 looks the same either
    // way.
    record.score = form.tampered ? -form.score : form.score;
    record.playTimeAtBest = form.playTimeAtBest;
    record.totalPlayTime = form.totalPlayTime;
    online::FormMeasurements measured;
    measured.machineSpeed = form.machineSpeed;
    measured.systemDescription = form.systemDescription;
    measured.programFile.checksum = form.program.checksum;
    measured.programFile.size = form.program.size;
    measured.computerIdText = form.computerId;
    return online::buildRegistrationForm(record, measured, key);
}

}  // namespace zavelle::server::game
