// The simulator's recording of a played game, listened to by analysis: each sound is looked
// for at the pass boundaries (plays happen between two 40 ms renders) by how much of the
// recording it explains there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/SoftwareMixer.h"
#include "audio/WaveFile.h"
#include "platform/KeyState.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/KeyScript.h"
#include "sim/Simulator.h"
#include "ui/CommandIds.h"
#ifdef ZAVELLE_AUDIO_WITH_FLUIDSYNTH
#include "platform/fluidsynth/FluidSynthMidi.h"
#endif

namespace zavelle::testing {
namespace {

using sim::Simulator;
using sim::TraceRecord;

constexpr std::size_t kPassFrames = audio::SoftwareMixer::kSampleRate * 40 / 1000;  // 1764

// What WAVE resource `id` sounds like alone through the mixer: `passes` passes of it, as
// interleaved floats.
std::vector<float> soundAlone(int id, std::size_t passes) {
    platform::embedded::EmbeddedResources resources;
    platform::headless::RenderedAudio output;
    audio::SoftwareMixer mixer(&output);
    mixer.openMixer(nullptr);
    audio::SoundBuffer* buffer = nullptr;
    {
        platform::ServicesScope services;
        services->resources = &resources;
        buffer = audio::loadWaveBuffer(&mixer, id);
    }
    std::vector<float> out(2 * kPassFrames * passes);
    if (!buffer) return {};
    buffer->play(false);
    mixer.renderFloat(out.data(), kPassFrames * passes);
    return out;
}

// A game run on the simulator with its sound recorded.
class RecordedGame {
  public:
    explicit RecordedGame(std::uint32_t seed, platform::MidiSynth* synth = nullptr,
                          platform::Resources* resources = nullptr)
        : audio_(std::make_unique<platform::headless::HeadlessAudio>(synth)),
          sim_(std::make_unique<sim::Simulator>(seed)) {
        audio_->output.setRecording(true);
        audio_->install(platform::services());
        if (resources) platform::services().resources = resources;
        sim_->setCaptureFrames(false);
        sim_->startUp();
    }
    ~RecordedGame() {
        sim_.reset();
        audio_.reset();
    }
    void pass() {
        sim_->step();
        audio_->renderPass();
        trace.push_back(sim_->snapshot());
    }
    void passes(int n) {
        for (int i = 0; i < n; ++i) pass();
    }
    sim::Simulator& sim() { return *sim_; }
    std::size_t count() const { return trace.size(); }

    // The recording of pass `p` onwards, `frames` frames, as floats (zero past the end).
    std::vector<float> at(std::size_t p, std::size_t frames) const {
        const std::vector<std::int16_t>& r = audio_->output.recording();
        std::vector<float> out(2 * frames);
        for (std::size_t i = 0; i < out.size(); ++i) {
            std::size_t k = 2 * kPassFrames * p + i;
            out[i] = k < r.size() ? r[k] / 32767.0f : 0.0f;
        }
        return out;
    }
    const std::vector<std::int16_t>& recording() const { return audio_->output.recording(); }
    double rms(std::size_t p, std::size_t n = 1) const {
        std::vector<float> s = at(p, kPassFrames * n);
        double sum = 0;
        for (float v : s) sum += static_cast<double>(v) * v;
        return std::sqrt(sum / s.size());
    }
    // How much of the recording from pass `p` the sound `alone` explains: about 1 when it
    // starts there, about -1 when it does not (what is left after taking it away, measured
    // against its own energy).
    double explains(std::size_t p, const std::vector<float>& alone) const {
        std::vector<float> r = at(p, alone.size() / 2);
        double cross = 0, own = 0;
        for (std::size_t i = 0; i < alone.size(); ++i) {
            cross += static_cast<double>(r[i]) * alone[i];
            own += static_cast<double>(alone[i]) * alone[i];
        }
        return (2 * cross - own) / own;
    }

    std::vector<sim::TraceRecord> trace;

  private:
    std::unique_ptr<platform::headless::HeadlessAudio> audio_;
    std::unique_ptr<sim::Simulator> sim_;
};

// Passes at which the trace shows `happened` turning true.
template <typename F>
std::vector<std::size_t> onsets(const std::vector<sim::TraceRecord>& trace, F happened) {
    std::vector<std::size_t> out;
    for (std::size_t p = 1; p < trace.size(); ++p)
        if (happened(trace[p - 1], trace[p])) out.push_back(p);
    return out;
}

std::size_t firstPlayPass(const std::vector<sim::TraceRecord>& trace) {
    for (std::size_t p = 0; p < trace.size(); ++p)
        if (std::string(trace[p].screen) == "play") return p;
    return trace.size();
}

TEST(Recording, AmbienceStartsWithThePlayScreenAndStopsAtOnceWhenEffectsGoOff) {
    RecordedGame game(7);
    game.sim().postCommand(ui::kCmdMusicOff);
    game.passes(10);
    game.sim().keys().press(platform::kKeyReturn);
    game.passes(2);
    game.sim().keys().release(platform::kKeyReturn);
    game.passes(30);
    std::size_t play = firstPlayPass(game.trace);
    ASSERT_LT(play, game.count());
    for (std::size_t p = 2; p < play; ++p) EXPECT_EQ(game.rms(p), 0.0) << "before play, pass " << p;
    std::vector<float> ambience = soundAlone(407, 10);
    EXPECT_GT(game.explains(play, ambience), 0.95);
    EXPECT_LT(game.explains(play - 1, ambience), 0.0);
    EXPECT_LT(game.explains(play + 1, ambience), 0.0);

    std::size_t off = game.count();
    game.sim().postCommand(ui::kCmdEffectsOff);  // taken at the end of the next pass
    game.passes(20);
    EXPECT_GT(game.rms(off), 0.02);
    for (std::size_t p = off + 1; p < game.count(); ++p)
        EXPECT_EQ(game.rms(p), 0.0) << "pass " << p;

    std::size_t on = game.count();
    game.sim().postCommand(ui::kCmdEffectsOn);
    game.passes(10);
    EXPECT_EQ(game.rms(on), 0.0);
    EXPECT_GT(game.rms(on + 1, 9), 0.02);  // looping again
}

// A simple player, as key-script text: a round of the tables (pour at the first and the
// second, fetch at the bar) six times, then up to the stage for a show and back, 512
// passes in all and over again; ENTER every 16 passes takes it back to play after a day.
constexpr std::string_view kTablesRound = R"(0 SPACE down
20 SPACE up
20 RIGHT tap
21 SPACE down
40 SPACE up
40 LEFT tap
41 UP tap
42 SPACE tap
43 DOWN tap
)";
constexpr std::string_view kShow = R"(0 UP tap
2 RIGHT tap
4 SPACE tap
)";
constexpr std::string_view kBack = R"(50 LEFT tap
52 DOWN tap
)";
constexpr std::string_view kEnter = "8 ENTER tap\n";

// `text` with every frame moved on by `offset`.
std::string shifted(std::string_view text, std::size_t offset) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        const std::size_t space = line.find(' ');
        out += std::to_string(std::stoul(std::string(line.substr(0, space))) + offset);
        out += line.substr(space);
        out += '\n';
        pos = end + 1;
    }
    return out;
}

platform::headless::KeyScript playerScript(std::size_t passes) {
    std::string text;
    for (std::size_t cycle = 0; cycle < passes; cycle += 512) {
        for (std::size_t round = 0; round < 6; ++round)
            text += shifted(kTablesRound, cycle + 64 * round);
        text += shifted(kShow, cycle + 384);
        text += shifted(kBack, cycle + 448);
    }
    for (std::size_t at = 0; at < passes; at += 16) text += shifted(kEnter, at);
    platform::headless::KeyScript script;
    std::string error;
    EXPECT_TRUE(script.parse(text, error)) << error;
    return script;
}

// The program's resources, with the chosen WAVE resources made silent (same length).
class SilencedResources : public platform::Resources {
  public:
    explicit SilencedResources(std::vector<int> ids) {
        for (int id : ids) {
            platform::ResourceBlob blob;
            if (!embedded_.find(platform::ResourceType::WAVE, id, blob)) continue;
            std::vector<std::uint8_t> copy(blob.data, blob.data + blob.size);
            const std::uint8_t* data = nullptr;
            std::uint32_t size = 0;
            if (audio::parseWave(copy.data(), copy.size(), nullptr, &data, &size))
                std::fill(copy.begin() + (data - copy.data()),
                          copy.begin() + (data - copy.data()) + size, 0x80);
            silenced_[id] = std::move(copy);
        }
    }
    bool find(platform::ResourceType type, int id, platform::ResourceBlob& out) override {
        auto it = silenced_.find(id);
        if (type != platform::ResourceType::WAVE || it == silenced_.end())
            return embedded_.find(type, id, out);
        out = {it->second.data(), it->second.size()};
        return true;
    }

  private:
    platform::embedded::EmbeddedResources embedded_;
    std::map<int, std::vector<std::uint8_t>> silenced_;
};

// Solves the small system g x = b (Gaussian elimination with pivoting).
std::vector<double> solve(std::vector<std::vector<double>> g, std::vector<double> b) {
    std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(g[r][c]) > std::fabs(g[pivot][c])) pivot = r;
        std::swap(g[c], g[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < n; ++r) {
            double f = g[r][c] / g[c][c];
            for (std::size_t k = c; k < n; ++k) g[r][k] -= f * g[c][k];
            b[r] -= f * b[c];
        }
    }
    std::vector<double> x(n);
    for (std::size_t c = n; c-- > 0;) {
        double v = b[c];
        for (std::size_t k = c + 1; k < n; ++k) v -= g[c][k] * x[k];
        x[c] = v / g[c][c];
    }
    return x;
}

// The passes at which each of `sounds` starts in `part` (a recording of those sounds only):
// pass by pass, the sounds starting there are fitted together to what is left once the
// starts already found are taken away.
std::vector<std::vector<std::size_t>> findStarts(std::vector<float> part,
                                                 const std::vector<std::vector<float>>& sounds) {
    std::size_t n = sounds.size();
    std::vector<std::vector<double>> gram(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < std::min(sounds[i].size(), sounds[j].size()); ++k)
                gram[i][j] += static_cast<double>(sounds[i][k]) * sounds[j][k];
    std::vector<std::vector<std::size_t>> starts(n);
    for (std::size_t at = 0; at < part.size(); at += 2 * kPassFrames) {
        std::vector<double> b(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < sounds[i].size() && at + k < part.size(); ++k)
                b[i] += static_cast<double>(part[at + k]) * sounds[i][k];
        std::vector<double> c = solve(gram, b);
        for (std::size_t i = 0; i < n; ++i) {
            if (c[i] < 0.5) continue;
            starts[i].push_back(at / (2 * kPassFrames));
            for (std::size_t k = 0; k < sounds[i].size() && at + k < part.size(); ++k)
                part[at + k] -= sounds[i][k];
        }
    }
    return starts;
}

TEST(Recording, SatisfiedAndWarningSoundsOnTheFramesTheRulesGive) {
    // The same game twice, the second time with these three sounds silent: the difference
    // of the recordings is what they added, and nothing else.
    const std::vector<int> ids = {403, 405, 412, 404};
    SilencedResources silenced(ids);
    auto playGame = [](RecordedGame& game) {
        game.sim().postCommand(ui::kCmdMusicOff);
        game.sim().setScript(playerScript(3000));
        game.passes(3000);
    };
    RecordedGame game(3);
    playGame(game);
    RecordedGame reference(3, nullptr, &silenced);
    playGame(reference);
    ASSERT_EQ(game.recording().size(), reference.recording().size());
    std::vector<float> part(game.recording().size());
    for (std::size_t i = 0; i < part.size(); ++i)
        part[i] = (game.recording()[i] - reference.recording()[i]) / 32767.0f;

    auto satisfiedAt = onsets(game.trace, [](const sim::TraceRecord& a, const sim::TraceRecord& b) {
        for (int t = 0; t < 3; ++t)
            if (!a.tables[t].satisfied && b.tables[t].satisfied) return true;
        return false;
    });
    auto warnedAt = onsets(game.trace, [](const sim::TraceRecord& a, const sim::TraceRecord& b) {
        return b.chances < a.chances;
    });
    // The jingle sounds in the pass that finds the show's timer at 97 (and leaves it at 96).
    auto jingleAt = onsets(game.trace, [](const sim::TraceRecord& a, const sim::TraceRecord& b) {
        return a.danceTimer == 97 && b.danceTimer == 96;
    });
    ASSERT_GE(satisfiedAt.size(), 3u);
    ASSERT_GE(warnedAt.size(), 3u);
    ASSERT_GE(jingleAt.size(), 1u);

    std::vector<std::vector<float>> sounds;
    for (int id : ids) sounds.push_back(soundAlone(id, 25));
    std::vector<std::vector<std::size_t>> starts = findStarts(part, sounds);
    EXPECT_EQ(starts[0], satisfiedAt) << "403";
    EXPECT_EQ(starts[1], satisfiedAt) << "405";
    EXPECT_EQ(starts[2], warnedAt) << "412";
    EXPECT_EQ(starts[3], jingleAt) << "404";
}

#ifdef ZAVELLE_AUDIO_WITH_FLUIDSYNTH
TEST(Recording, MusicIsHeardWhileItIsOnAndSilenceFollowsSwitchingItOff) {
    platform::fluidsynth::FluidSynthMidi synth(audio::SoftwareMixer::kSampleRate);
    RecordedGame game(5, &synth);
    game.sim().postCommand(ui::kCmdEffectsOff);  // the title screen: music only
    game.passes(75);
    if (game.rms(0, 75) == 0.0 && !synth.start())
        GTEST_SKIP() << "no soundfont at " << synth.soundFont();
    for (std::size_t second = 0; second < 3; ++second)
        EXPECT_GT(game.rms(second * 25, 25), 0.01) << "second " << second;

    std::size_t off = game.count();
    game.sim().postCommand(ui::kCmdMusicOff);
    game.passes(50);
    EXPECT_GT(game.rms(off), 0.005);
    EXPECT_LT(game.rms(off + 1), 0.003);  // the notes are cut; at most a trace of echo
    for (std::size_t p = off + 5; p < game.count(); ++p)
        EXPECT_EQ(game.rms(p), 0.0) << "pass " << p;

    std::size_t on = game.count();
    game.sim().postCommand(ui::kCmdMusicOn);
    game.passes(30);
    EXPECT_EQ(game.rms(on), 0.0);
    EXPECT_GT(game.rms(on + 1, 25), 0.01);
    // From the beginning again: the first second has the loudness, pass by pass, that it had
    // at the start (the synthesiser starts notes on its own 64-sample blocks, so the samples
    // themselves differ a little).
    for (std::size_t p = 0; p < 25; ++p) {
        double before = game.rms(p);
        EXPECT_NEAR(game.rms(on + 1 + p), before, 0.05 * before + 0.001) << "pass " << p;
    }
}
#endif

}  // namespace
}  // namespace zavelle::testing
