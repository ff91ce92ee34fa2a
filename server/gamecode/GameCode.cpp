#include "gamecode/GameCode.h"

#include <fstream>

#include "online/OnlineSettings.h"
#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"
#include "text/Cp1252.h"

namespace zavelle::server::game {

namespace core = ::zavelle;

FieldKey defaultFieldKey() {
    FieldKey key{};
    core::parseFieldKey(core::OnlineSettings::kDefaultFieldKey, key);
    return key;
}

bool parseFieldKey(std::string_view text, FieldKey& out) { return core::parseFieldKey(text, out); }

std::string scramble(std::string_view text, const FieldKey& key) {
    return core::scrambleField(text, key);
}

bool programChecksum(const std::string& path, ProgramChecksum& out) {
    // The game reports 0 and 0 for a file it cannot open; here that is an error.
    if (!std::ifstream(path, std::ios::binary)) return false;
    core::FileChecksum sum = core::fileChecksum(path);
    out.checksum = sum.checksum;
    out.size = sum.size;
    return true;
}

std::string cp1252ToUtf8(std::string_view bytes) { return core::cp1252ToUtf8(bytes); }

bool utf8ToCp1252(std::string_view utf8, std::string& out) {
    return core::utf8ToCp1252Strict(utf8, out);
}

std::string buildGameForm(const GameForm& form, const FieldKey& key) {
    core::ScoreRegistration record;
    record.userName = form.userName;
    record.password = form.password;
    record.score = form.tampered ? -form.score : form.score;
    record.playTimeAtBest = form.playTimeAtBest;
    record.totalPlayTime = form.totalPlayTime;
    core::FormMeasurements measured;
    measured.machineSpeed = form.machineSpeed;
    measured.systemDescription = form.systemDescription;
    measured.programFile.checksum = form.program.checksum;
    measured.programFile.size = form.program.size;
    measured.computerIdText = form.computerId;
    return core::buildRegistrationForm(record, measured, key);
}

}  // namespace zavelle::server::game
