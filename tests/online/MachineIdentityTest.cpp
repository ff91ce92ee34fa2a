// The machine identifier in its own settings key, its text form, the system description
// and the speed count.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "OnlineFixture.h"
#include "online/MachineIdentity.h"
#include "platform/posix/FileSettings.h"
#include "platform/posix/SystemInfo.h"
#include "text/RegistryStore.h"

namespace zavelle::testing {
namespace {

using platform::ProcessorType;

class MachineIdentityTest : public testing::OnlineFixture {
  protected:
    // Reads the stored bytes straight from the settings, without going through the code under
    // test. Empty when there is no such value.
    std::vector<std::uint8_t> storedId() {
        platform::StoredValue value;
        if (!settings.peek(text::kComputerIdKeyPath, text::kComputerIdValue, value)) return {};
        EXPECT_EQ(value.type, platform::ValueType::Binary);
        return value.data;
    }
};

TEST_F(MachineIdentityTest, FirstRunCreatesAndStoresTheIdentifierLaterRunsKeepIt) {
    online::loadComputerId();
    std::vector<std::uint8_t> stored = storedId();
    // Must stop the test on a wrong size: std::equal below takes its length from `stored` and
    // would run past the identifier in memory if more bytes were stored.
    ASSERT_EQ(stored.size(), 16u);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), online::computerId().begin()));
    // Byte 7 is the high byte of the third group, which is stored little-endian, so its upper half
    // is the version digit: 0x4A >> 4 is 4.
    EXPECT_EQ(online::computerId()[7] >> 4, 4);       // random GUID, version 4
    // The top two bits must be 10, so bytes from 0x80 to 0xBF pass.
    EXPECT_EQ(online::computerId()[8] & 0xC0, 0x80);  // variant bits
    const std::string first = online::computerIdText();

    online::computerId() = online::ComputerId{};  // a new run
    // With the old seed, a wrongly regenerated identifier could equal the first one and go
    // unnoticed.
    system.guidSeed = 77;         // a fresh GUID would differ
    online::loadComputerId();
    EXPECT_EQ(online::computerIdText(), first);
    EXPECT_EQ(storedId(), stored);
}

TEST_F(MachineIdentityTest, StoredValuesOfOtherSizesAndMissingAccess) {
    // Writes raw bytes to the place loadComputerId reads, to set up sizes it would not store
    // itself.
    auto store = [&](std::vector<std::uint8_t> bytes) {
        auto key = settings.openKey(text::kComputerIdKeyPath);
        key->set(text::kComputerIdValue, platform::ValueType::Binary, bytes.data(), bytes.size());
    };
    // Shorter: read as far as it goes, the rest keeps what was in memory.
    online::computerId().fill(0xEE);
    // Only the first four bytes are overwritten. They form one little-endian number, so 1, 2, 3, 4
    // prints as 04030201, and the EE bytes show what was left alone.
    store({1, 2, 3, 4});
    online::loadComputerId();
    EXPECT_EQ(online::computerIdText(), "04030201-EEEE-EEEE-EEEE-EEEEEEEEEEEE");
    // Longer than 16 bytes: replaced by a new identifier.
    store(std::vector<std::uint8_t>(17, 9));
    online::loadComputerId();
    // The size in the settings shows that the new identifier was also written back, not just put
    // in memory.
    EXPECT_EQ(storedId().size(), 16u);
    // The key cannot be opened: the identifier stays as it was.
    online::ComputerId before = online::computerId();
    // Memory holds the identifier made in the step above, so there is one to keep. The case with
    // nothing in memory is AnIdentityThatCannotBeKeptIsNeverAllZeros.
    settings.setAvailable(false);
    online::loadComputerId();
    EXPECT_EQ(online::computerId(), before);
}

TEST_F(MachineIdentityTest, NoRandomSourceStoresNothing) {
    // The settings stay reachable here, so the empty store and the zeros left from SetUp come from
    // the missing random source alone.
    system.randomAvailable = false;
    online::loadComputerId();
    EXPECT_TRUE(storedId().empty());
    EXPECT_EQ(online::computerIdText(), "00000000-0000-0000-0000-000000000000");
}

TEST_F(MachineIdentityTest, AnIdentityThatCannotBeKeptIsNeverAllZeros) {
    const std::string zeros = "00000000-0000-0000-0000-000000000000";
    // No store reachable, never loaded: an identifier for this run, the same all run.
    settings.setAvailable(false);
    // SetUp has zeroed the identifier and the store is away, so a new one has to be made in
    // memory.
    online::loadComputerId();
    const std::string run = online::computerIdText();
    EXPECT_NE(run, zeros);
    EXPECT_EQ(online::computerId()[7] >> 4, 4);
    // A second load, with the store still away, must leave the identifier of the first in place.
    online::loadComputerId();
    EXPECT_EQ(online::computerIdText(), run);
    // And without a random source either, there is nothing else to send.
    online::computerId() = online::ComputerId{};
    // The identifier had to be cleared first; otherwise the one made above would simply be kept
    // and the random source never asked.
    system.randomAvailable = false;
    online::loadComputerId();
    EXPECT_EQ(online::computerIdText(), zeros);
}

TEST_F(MachineIdentityTest, AFolderWhereTheIdentityFileShouldBeIsLikeNoStore) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X in place, so the string must be writable; afterwards `root` holds
    // the real folder name.
    std::string root = (fs::temp_directory_path() / "zavelle-identity-XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    const fs::path file = fs::path(root) / "SOFTWARE" / "ovuno" / "ComputerID.ini";
    // Creates every part of the path as a folder, the last one included, so a folder sits where
    // the settings file belongs.
    fs::create_directories(file);
    platform::posix::FileSettings files(root);
    ::testing::internal::CaptureStderr();
    // Passes the file-backed store directly, in place of the fixture's in-memory settings.
    online::loadComputerId(&files, &system);
    const std::string first = online::computerIdText();
    online::loadComputerId(&files, &system);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(first, "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(online::computerIdText(), first);
    // The whole captured text is compared, so the message must appear once although two loads ran.
    EXPECT_EQ(said, "zavelle: settings file " + file.string() +
                        " is a folder, not a settings file: nothing is kept\n");
    EXPECT_TRUE(fs::is_directory(file));  // nothing was stored in its place
    fs::remove_all(root);
}

// The first three groups are little-endian numbers of 4, 2 and 2 bytes: 78 56 34 12 prints as
// 12345678. The last eight bytes print in stored order.
TEST(ComputerIdTextTest, GuidLayoutWithLittleEndianNumbers) {
    online::ComputerId id{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                          0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(online::computerIdText(id), "12345678-9ABC-DEF0-0123-456789ABCDEF");
    // 32 hexadecimal digits and four dashes.
    EXPECT_EQ(online::computerIdText(online::ComputerId{}).size(), 36u);
}

// Version numbers print as plain decimals without padding, so minor 10 gives "4.10". A processor
// value outside the named ones, such as 8664, reads as UNKNOWN just like Other.
TEST(SystemDescriptionTest, PatternByProcessorType) {
    platform::headless::FixedSystemInfo system;
    struct Case {
        ProcessorType processor;
        platform::OsVersion version;
        const char* text;
    } cases[] = {
        {ProcessorType::IntelPentium, {4, 10, 0}, "CPU INTEL PENTIUM Ver 4.10 Build 0"},
        {ProcessorType::IntelPentium, {4, 0, 1381}, "CPU INTEL PENTIUM Ver 4.0 Build 1381"},
        {ProcessorType::Intel386, {3, 1, 0}, "CPU INTEL 386 Ver 3.1 Build 0"},
        {ProcessorType::Intel486, {6, 1, 0}, "CPU INTEL 486 Ver 6.1 Build 0"},
        {ProcessorType::MipsR4000, {5, 10, 2}, "CPU MIPS R4000 Ver 5.10 Build 2"},
        {ProcessorType::Alpha21064, {6, 6, 12}, "CPU ALPHA 21064 Ver 6.6 Build 12"},
        {ProcessorType::Other, {6, 1, 0}, "CPU UNKNOWN Ver 6.1 Build 0"},
        {static_cast<ProcessorType>(8664), {6, 1, 0}, "CPU UNKNOWN Ver 6.1 Build 0"},
    };
    for (const Case& c : cases) {
        system.processor = c.processor;
        system.version = c.version;
        EXPECT_EQ(online::systemDescription(system), c.text);
    }
}

TEST(LinuxSystemValuesTest, KernelReleaseAndMachineMapToTheClassicValues) {
    struct Release {
        const char* text;
        std::uint32_t major, minor, build;
    } releases[] = {{"6.1.0-13-amd64", 6, 1, 0},
                    {"5.15.167.4-microsoft-standard-WSL2", 5, 15, 167},
                    {"4.19", 4, 19, 0},
                    {"6", 6, 0, 0},
                    {"", 0, 0, 0},
                    {"v6.1", 0, 0, 0},
                    {"99999999999.1.2", 0xFFFFFFFFu, 1, 2}};
    for (const Release& r : releases) {
        platform::OsVersion v = platform::posix::parseKernelRelease(r.text);
        EXPECT_EQ(v.major, r.major) << r.text;
        EXPECT_EQ(v.minor, r.minor) << r.text;
        EXPECT_EQ(v.build, r.build) << r.text;
    }
    struct Machine {
        const char* name;
        ProcessorType type;
    } machines[] = {{"i386", ProcessorType::Intel386},       {"i486", ProcessorType::Intel486},
                    {"i586", ProcessorType::IntelPentium},   {"i686", ProcessorType::IntelPentium},
                    {"x86_64", ProcessorType::IntelPentium}, {"mips64", ProcessorType::MipsR4000},
                    {"alpha", ProcessorType::Alpha21064},    {"aarch64", ProcessorType::Other},
                    {"riscv64", ProcessorType::Other}};
    // x86_64 counts as a Pentium and mips64 as an R4000; aarch64 and riscv64 have no classic value
    // and become Other.
    for (const Machine& m : machines)
        EXPECT_EQ(platform::posix::processorFromMachine(m.name), m.type) << m.name;

    platform::posix::PosixSystemInfo real;
    EXPECT_FALSE(real.ownFilePath().empty());
    std::array<std::uint8_t, 16> a{}, b{};
    // Real random values cannot be predicted, so the test only asks that two of them differ. Both
    // calls must succeed first, or the comparison would mean nothing.
    ASSERT_TRUE(real.randomGuid(a));
    ASSERT_TRUE(real.randomGuid(b));
    EXPECT_NE(a, b);
}

TEST(MachineSpeedTest, CountsTheReadsOfTwoClockSeconds) {
    platform::headless::FixedSystemInfo system;
    // Two rates show that the count follows the clock reads: 10 per second gives 18, 1000 gives
    // 1998.
    for (std::uint32_t perSecond : {10u, 1000u}) {
        system.readsPerSecond = perSecond;
        std::int32_t count = online::machineSpeed(system);
        // The count starts right after a boundary: two whole seconds' reads, less the one
        // that saw the start second and the one that ended the count.
        EXPECT_EQ(count, static_cast<std::int32_t>(2 * perSecond - 2)) << perSecond;
    }
}

}  // namespace
}  // namespace zavelle::testing
