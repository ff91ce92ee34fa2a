// The trace's line format, which traces kept in bug reports and fingerprints depend on: the
// keys in their order, plain numbers and booleans, no spaces; a reused writer replaces every
// value of the record before.
#include <gtest/gtest.h>

#include "sim/Simulator.h"

namespace zavelle::sim {
namespace {

TraceRecord sample() {
    TraceRecord r;
    r.frame = 4000000000u;  // above the int32 range
    r.screen = "interlude";
    r.held = true;
    r.character = 1;
    r.position = 3;
    r.drink = 1300;
    r.scoreTenths = -5;
    r.money = 77;
    r.day = 2;
    r.chances = 1;
    r.gameOver = false;
    r.onTitle = true;
    r.danceTimer = 12;
    r.danceGuestCount = 4;
    r.bestScore = 950;
    r.guestSprites = 6;
    r.tables[0] = {2, 1, true, 4100};
    r.tables[2] = {1, 0, false, 30};
    return r;
}

TEST(TraceJsonTest, WritesTheRecordInItsFixedForm) {
    EXPECT_EQ(traceJson(sample()),
              "{\"frame\":4000000000,\"screen\":\"interlude\",\"held\":true,\"character\":1,"
              "\"position\":3,\"drink\":1300,\"scoreTenths\":-5,\"money\":77,\"day\":2,"
              "\"chances\":1,\"gameOver\":false,\"onTitle\":true,\"danceTimer\":12,"
              "\"danceGuestCount\":4,\"bestScore\":950,\"guestSprites\":6,\"tables\":["
              "{\"seats\":2,\"served\":1,\"satisfied\":true,\"maxWait\":4100},"
              "{\"seats\":0,\"served\":0,\"satisfied\":false,\"maxWait\":0},"
              "{\"seats\":1,\"served\":0,\"satisfied\":false,\"maxWait\":30}]}");
}

TEST(TraceJsonTest, AReusedWriterGivesEachRecordItsOwnValues) {
    TraceRecord blank;
    TraceJson writer;
    const std::string first = writer.line(sample());
    EXPECT_EQ(first, traceJson(sample()));
    EXPECT_EQ(writer.line(blank), traceJson(blank));
    EXPECT_EQ(writer.line(sample()), first);
}

}  // namespace
}  // namespace zavelle::sim
