// The file-backed store: mapping of key paths to files, typed values in the file, damaged
// files, the atomic replace, and programs writing one key at the same time.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/FileSettings.h"
#include "support/FileBytes.h"
#include "text/RegistryStore.h"

namespace zavelle::testing {
namespace {

using namespace platform;
using platform::posix::FileSettings;
using text::kLanguageValue;
using text::kLastLoginValue;
using text::kProgramKeyPath;
using text::kTimeValue;
using text::RegistryStore;

namespace fs = std::filesystem;

// Gives each test its own empty directory as the settings root, so the tests cannot see one
// another's keys and can be run in any order. Child processes forked by a test inherit the path
// and so work on the same files as their parent.
class FileSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
        // string and holds the real directory name only after the call.
        std::string pattern = (fs::temp_directory_path() / "zavelle-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Set only once the directory exists: if mkdtemp fails, root stays empty and TearDown has
        // nothing to delete, rather than a path made from the raw pattern.
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // Where kProgramKeyPath must end up: the backslash-separated parts become folders and the last
    // one gets ".ini" added. The tests reach the file directly through this path, so it has to
    // follow any change in the mapping.
    fs::path programFile() const { return root / "SOFTWARE" / "ovuno" / "Zavelle.ini"; }

    // The names in the program key's folder (a write's lock file is gone once it is done).
    std::vector<std::string> folderNames() const {
        // The folder must already exist, since directory_iterator throws for a missing one;
        // callers open the key or create the file first.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(programFile().parent_path()))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to make comparison
        // with a literal list stable. Expected lists have to be in sorted order too.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
};

TEST_F(FileSettingsTest, EachKeyIsOneFileUnderTheRoot) {
    platform::posix::FileSettings settings(root.string());
    EXPECT_EQ(settings.fileFor("SOFTWARE\\ovuno\\Zavelle"), programFile().string());
    EXPECT_EQ(settings.fileFor("SOFTWARE\\ovuno\\ComputerID"),
              (root / "SOFTWARE" / "ovuno" / "ComputerID.ini").string());
    // Asking for the file name is a pure computation: nothing may appear on disk until openKey is
    // called.
    EXPECT_FALSE(fs::exists(programFile()));
    ASSERT_NE(settings.openKey(text::kProgramKeyPath), nullptr);
    EXPECT_TRUE(fs::is_regular_file(programFile()));  // the key is created on open
}

// A refused path gives an empty file name and a null key. Refused are "." and ".." as parts, with
// either slash as separator, empty parts from a leading, trailing or doubled backslash, and a line
// break. For example, "a\..\..\etc" would go into a, back to the root, then above it.
TEST_F(FileSettingsTest, PathsThatWouldLeaveTheRootAreRefused) {
    platform::posix::FileSettings settings(root.string());
    for (std::string_view bad : {"", "..", "a\\..\\..\\etc", "a/../../b", "\\abs", "a\\", "a\\\\b",
                                 "a\\.\\b", "new\nline"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(settings.fileFor(bad), "");
        EXPECT_EQ(settings.openKey(bad), nullptr);
    }
    // Refusal has to come before any folder is made; a path rejected half-way through would leave
    // its first part, such as "a", behind.
    EXPECT_TRUE(fs::is_empty(root));
}

// The inner block destroys the first settings object and its stores before the second set is
// opened, so the values checked at the end can have come only from the files.
TEST_F(FileSettingsTest, ValuesPersistAcrossRunsWithTheirTypes) {
    const std::uint8_t id[16] = {0xDE, 0xAD, 0xBE, 0xEF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFE, 0xFF};
    {
        platform::posix::FileSettings settings(root.string());
        text::RegistryStore store;
        ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));
        ASSERT_TRUE(store.writeDword(text::kLanguageValue, 1));
        // A negative number shows that the sign survives: -2 is stored as its 32-bit two's
        // complement pattern, fffffffe.
        ASSERT_TRUE(store.writeDword(text::kTimeValue, -2));
        // Strings are Windows-1252 in memory and UTF-8 in the file. Byte C5 becomes C3 85 and F6
        // becomes C3 B6; 80 becomes E2 82 AC, the euro sign, which tells this code page from
        // Latin-1, where 80 is a control character.
        ASSERT_TRUE(store.writeString(text::kLastLoginValue, "\xC5sa \xF6@exempel.se \x80"));
        // The line break, backslash and equals sign all have a meaning in a file of name=value
        // lines, so they need escaping to come back unchanged.
        ASSERT_TRUE(store.writeString("multi", "line one\nline two\\ ="));
        text::RegistryStore idStore;
        ASSERT_TRUE(idStore.open(settings, text::kComputerIdKeyPath));
        ASSERT_TRUE(idStore.writeBinary(text::kComputerIdValue, id, sizeof id));
    }
    // The file is readable text: strings in UTF-8, numbers and bytes in hexadecimal.
    const std::string text = readFile(programFile());
    EXPECT_NE(text.find("[Values]"), std::string::npos);
    EXPECT_NE(text.find("language=dword:00000001"), std::string::npos);
    EXPECT_NE(text.find("time=dword:fffffffe"), std::string::npos);
    EXPECT_NE(text.find("lastLogin=string:\xC3\x85sa \xC3\xB6@exempel.se \xE2\x82\xAC"),
              std::string::npos);
    EXPECT_NE(readFile(root / "SOFTWARE" / "ovuno" / "ComputerID.ini")
                  .find("ID=hex:de,ad,be,ef,00,01,02,03,04,05,06,07,08,09,fe,ff"),
              std::string::npos);

    platform::posix::FileSettings settings(root.string());
    text::RegistryStore store;
    ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));
    EXPECT_EQ(store.readDword(text::kLanguageValue), 1);
    EXPECT_EQ(store.readDword(text::kTimeValue), -2);
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "\xC5sa \xF6@exempel.se \x80");
    EXPECT_STREQ(store.readString("multi"), "line one\nline two\\ =");
    text::RegistryStore idStore;
    ASSERT_TRUE(idStore.open(settings, text::kComputerIdKeyPath));
    std::uint8_t got[16] = {};
    ASSERT_TRUE(idStore.readBinary(text::kComputerIdValue, got, sizeof got));
    EXPECT_EQ(std::memcmp(got, id, 16), 0);
}

// A value that cannot be parsed counts as absent and does not stop its neighbours from being read.
// Here "zz" and "0g" contain non-hex characters, and 123456789 has nine hex digits, more than 32
// bits can hold. Spaces after "string:" belong to the value.
TEST_F(FileSettingsTest, HandWrittenValuesAreReadAndMalformedOnesReadAsMissing) {
    writeFile(programFile(),
              "# edited by hand\n[Values]\nlanguage=dword:2\ntime=dword:zz\n"
              "lastLogin=string:  spaced\nID=hex:0g\nbig=dword:123456789\n");
    platform::posix::FileSettings settings(root.string());
    text::RegistryStore store;
    ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));
    EXPECT_EQ(store.readDword(text::kLanguageValue), 2);  // a short hex number is fine
    // findDword is used because readDword gives 0 for a missing value, which would look the same
    // as a stored 0.
    EXPECT_FALSE(store.findDword(text::kTimeValue).has_value());
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "  spaced");
    std::uint8_t b[4];
    EXPECT_FALSE(store.readBinary("ID", b, sizeof b));
    EXPECT_FALSE(store.findDword("big").has_value());

    // A write keeps what it does not change, the hand-written heading included.
    ASSERT_TRUE(store.writeDword(text::kTimeValue, 7));
    const std::string text = readFile(programFile());
    EXPECT_NE(text.find("# edited by hand"), std::string::npos);
    // Still the short form typed by hand: had the write reformatted untouched values, the line
    // would read dword:00000002 and this search would fail.
    EXPECT_NE(text.find("language=dword:2"), std::string::npos);
    // The store's own heading must not be added to a file that already has one.
    EXPECT_EQ(text.find("Zavelle settings key"), std::string::npos);
}

// Spaces, semicolons and backslashes can be mistaken for syntax in an ini-like file, so names need
// the same care as values. The numbers 10 to 14 are all different, so two names falling together
// would show up as a wrong value.
TEST_F(FileSettingsTest, UnusualValueNamesRoundTrip) {
    platform::posix::FileSettings settings(root.string());
    text::RegistryStore store;
    ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));
    const char* names[] = {"with space", "dots.and-dash_1", "back\\slash", "semi;colon", "x"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        ASSERT_TRUE(store.writeDword(names[i], std::int32_t(i + 10))) << names[i];
    }
    // A second store reads the names back, so the check goes through the file and not through
    // anything the writing store might remember.
    text::RegistryStore again;
    ASSERT_TRUE(again.open(settings, text::kProgramKeyPath));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(again.readDword(names[i]), std::int32_t(i + 10)) << names[i];
    }
}

// Damage is tolerated on reading and acted on only when writing: opening and reading leave the
// bytes alone, while the next write first puts the original aside as ".damaged" and then saves
// what could be read together with the new value.
TEST_F(FileSettingsTest, DamagedFileKeepsWhatCanBeReadAndIsKeptAsideOnTheNextWrite) {
    const std::string garbage = "language=dword:1\nnot a key file [[[\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::int32_t language;  // what still reads, before and after the next write
    };
    // In the first case "language=dword:1" stands before any [Values] group, so it does not count
    // and reads as 0. The binary case passes its length because a string built from the literal
    // alone would stop at the leading zero byte. E4 opens a three-byte UTF-8 sequence, so a line
    // break or "s" after it makes that line invalid.
    for (const Case& c :
         {Case{"no group", garbage, 0}, Case{"binary", std::string("\0\x01\x02", 3), 0},
          Case{"bad utf-8", "[Values]\nlastLogin=string:\xE4\n", 0},
          // One byte that is not UTF-8 costs its own line only.
          Case{"one bad line", "[Values]\nlanguage=dword:1\nlastLogin=string:\xE4\n", 1},
          Case{"a broken line among good ones",
               "[Values]\nlanguage=dword:1\n[[[ no\nlastLogin=string:\xE4sa\n", 1}}) {
        SCOPED_TRACE(c.name);
        writeFile(programFile(), c.bytes);
        // The cases share one root. With the previous copy still there, the next would get a
        // numbered name and the last check would compare against the wrong case's bytes.
        fs::remove(programFile().string() + ".damaged");
        platform::posix::FileSettings settings(root.string());
        text::RegistryStore store;
        ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));  // the program goes on
        EXPECT_EQ(store.readDword(text::kLanguageValue), c.language);
        EXPECT_EQ(store.readString(text::kLastLoginValue), nullptr);
        EXPECT_EQ(readFile(programFile()), c.bytes);  // reading changes nothing

        ASSERT_TRUE(store.writeDword(text::kTimeValue, 99));
        EXPECT_EQ(store.readDword(text::kTimeValue), 99);
        // The readable value has to survive the rewrite: it is carried over into the new file, not
        // just kept in the damaged copy.
        EXPECT_EQ(store.readDword(text::kLanguageValue), c.language);
        EXPECT_EQ(readFile(programFile().string() + ".damaged"), c.bytes);
    }
}

// Both stores are open before either writes. The second then saves time=500 without having been
// told of language=1, so a store that wrote back what it saw at opening would erase the first
// one's value. Removing a value must likewise leave the other in place.
TEST_F(FileSettingsTest, KeysReadTheFileAfreshAndWritesKeepOtherValues) {
    platform::posix::FileSettings settings(root.string());
    text::RegistryStore first, second;
    ASSERT_TRUE(first.open(settings, text::kProgramKeyPath));
    ASSERT_TRUE(second.open(settings, text::kProgramKeyPath));
    ASSERT_TRUE(first.writeDword(text::kLanguageValue, 1));
    ASSERT_TRUE(second.writeDword(text::kTimeValue, 500));
    EXPECT_EQ(second.readDword(text::kLanguageValue), 1);
    EXPECT_EQ(first.readDword(text::kTimeValue), 500);
    ASSERT_TRUE(first.removeValue(text::kLanguageValue));
    EXPECT_EQ(second.readDword(text::kLanguageValue), 0);
    EXPECT_EQ(second.readDword(text::kTimeValue), 500);
}

// The length limit applies on reading, not on writing: 1024 characters are saved successfully yet
// read as missing, while 1022 can be read. A successful write therefore does not promise that
// readString returns the text.
TEST_F(FileSettingsTest, LongStringsInTheFileReadAsMissing) {
    platform::posix::FileSettings settings(root.string());
    text::RegistryStore store;
    ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));
    ASSERT_TRUE(store.writeString(text::kLastLoginValue, std::string(1024, 'a')));
    EXPECT_EQ(store.readString(text::kLastLoginValue), nullptr);
    ASSERT_TRUE(store.writeString(text::kLastLoginValue, std::string(1022, 'a')));
    ASSERT_NE(store.readString(text::kLastLoginValue), nullptr);
}

TEST_F(FileSettingsTest, AFailedWriteLeavesTheOldFileIntact) {
    platform::posix::FileSettings settings(root.string());
    text::RegistryStore store;
    ASSERT_TRUE(store.open(settings, text::kProgramKeyPath));
    ASSERT_TRUE(store.writeDword(text::kLanguageValue, 1));
    ASSERT_TRUE(store.writeString(text::kLastLoginValue, "kept@example.com"));
    const std::string before = readFile(programFile());

    // Let no file grow beyond 16 KiB: writing a 64 KiB value fails part-way through.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, which lets an unprivileged process
    // raise the soft one again afterwards.
    small.rlim_cur = 16 * 1024;
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call fails with an error instead, and that is the path being tested.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(64 * 1024, '\x5A');
    // The result is held in a variable and checked after the limit and handler are restored, so
    // the test framework's own output is not subject to the 16 KiB limit. In hex text the value is
    // larger still, about three characters a byte.
    const bool wrote = store.writeBinary("blob", big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(wrote);
    EXPECT_EQ(readFile(programFile()), before);
    EXPECT_EQ(store.readDword(text::kLanguageValue), 1);
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "kept@example.com");
    // No half-written temporary file is left beside it.
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Zavelle.ini"});
}

// A store that failed to open can still be called: reads give the default 0 and writes report
// false, so callers need not guard each access.
TEST_F(FileSettingsTest, AKeyPathTakenByADirectoryFailsToOpen) {
    fs::create_directories(programFile());
    platform::posix::FileSettings settings(root.string());
    text::RegistryStore store;
    EXPECT_FALSE(store.open(settings, text::kProgramKeyPath));
    EXPECT_EQ(store.readDword(text::kLanguageValue), 0);
    EXPECT_FALSE(store.writeDword(text::kLanguageValue, 1));
}

// The store stays open while its file is replaced with damaged content three times, so each write
// has to examine the file anew. The first copy takes ".damaged" and later ones count on from ".2",
// never overwriting an earlier copy.
TEST_F(FileSettingsTest, EveryDamagedCopyIsKeptUnderItsOwnName) {
    FileSettings settings(root.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    const std::string damaged[] = {"first [[[ damage\n", "second [[[ damage\n", "third [[[\n"};
    for (const std::string& bytes : damaged) {
        writeFile(programFile(), bytes);
        ASSERT_TRUE(store.writeDword(kTimeValue, 1));
    }
    const std::string base = programFile().string();
    EXPECT_EQ(readFile(base + ".damaged"), damaged[0]);
    EXPECT_EQ(readFile(base + ".damaged.2"), damaged[1]);
    EXPECT_EQ(readFile(base + ".damaged.3"), damaged[2]);
    EXPECT_EQ(store.readDword(kTimeValue), 1);
}

TEST_F(FileSettingsTest, AnEmptyHexValueReadsAsAnEmptyText) {
    writeFile(programFile(), "[Values]\nlastLogin=hex:\nother=hex(1):\n");
    FileSettings settings(root.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    // An empty value and a missing one differ: the first gives a non-null pointer to "", the
    // second gives null.
    ASSERT_NE(store.readString(kLastLoginValue), nullptr);
    EXPECT_STREQ(store.readString(kLastLoginValue), "");
    EXPECT_STREQ(store.readString("other"), "");
}

// Two processes write the same key at once, each its own values, and both add to one
// counter: nothing either of them wrote may be lost.
TEST_F(FileSettingsTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 300;
    // Used as a starting gate: no byte is ever sent. The children block in read until every write
    // end is closed, which happens when the parent closes its own after both forks.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (const char* prefix : {"a", "b"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's inherited write end has to go first; while it stays open, the read below
            // would never see end of file.
            close(go[1]);
            char c;
            // End of file makes read return 0; anything else means the gate failed. The exit codes
            // tell the parent what went wrong: 1 for opening or writing, 2 for the counter, 3 for
            // the gate. _exit also keeps the child out of TearDown, which would delete the
            // directory the others are using.
            if (read(go[0], &c, 1) != 0) _exit(3);  // both start when the pipe closes
            FileSettings settings(root.string());
            RegistryStore store;
            if (!store.open(settings, kProgramKeyPath)) _exit(1);
            for (int i = 0; i < kWrites; ++i) {
                if (!store.writeDword(std::string(prefix) + std::to_string(i), i)) _exit(1);
                // The addition has to be one locked step. If both processes read 41 and each
                // stored 42, one increment would be lost and the total would fall short of 600.
                if (!store.addToDword("counter", 1)) _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    FileSettings settings(root.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    // Counts values that are absent as well as wrong ones, since an empty result from findDword is
    // unequal to any i. With readDword, a lost "a0" would read as 0 and pass.
    int missing = 0;
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kWrites; ++i)
            missing += store.findDword(std::string(prefix) + std::to_string(i)) != i;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(store.readDword("counter"), 2 * kWrites);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Zavelle.ini"});
}

TEST_F(FileSettingsTest, AddingToADwordUsesTheValueStoredNow) {
    FileSettings settings(root.string());
    RegistryStore early, other;
    ASSERT_TRUE(early.open(settings, kProgramKeyPath));
    ASSERT_TRUE(other.open(settings, kProgramKeyPath));
    ASSERT_TRUE(early.writeDword(kTimeValue, 100));
    ASSERT_TRUE(other.writeDword(kTimeValue, 5000));  // another program ended meanwhile
    // Adds to the 5000 the other store saved, giving 5040; working from the 100 this store wrote
    // itself would give 140 and discard the other's time.
    ASSERT_TRUE(early.addToDword(kTimeValue, 40));
    EXPECT_EQ(other.readDword(kTimeValue), 5040);
    ASSERT_TRUE(early.addToDword("fresh", 7));  // missing counts as 0
    EXPECT_EQ(early.readDword("fresh"), 7);
    ASSERT_TRUE(early.writeDword(kTimeValue, -1));  // the sum is 32-bit
    ASSERT_TRUE(early.addToDword(kTimeValue, 2));
    EXPECT_EQ(early.readDword(kTimeValue), 1);
}

// SIGKILL cannot be caught, so a writer has no chance to tidy up. Cleaning is therefore the job of
// the next opening, which must recognise leftovers narrowly enough to spare files that belong to
// someone else.
TEST_F(FileSettingsTest, WhatKilledWritesLeftIsRemovedAtOpening) {
    // A writer killed again and again in the middle of its work.
    for (int round = 0; round < 20; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileSettings settings(root.string());
            RegistryStore store;
            store.open(settings, kProgramKeyPath);
            for (int i = 0;; ++i)
                store.writeString(kLastLoginValue, std::string(1000, char('a' + i % 26)));
        }
        // The delay grows from 2 ms to 15.3 ms over the rounds, so the kill lands at different
        // points of the child's work.
        usleep(static_cast<useconds_t>(2000 + 700 * round));
        kill(pid, SIGKILL);
        // Waits until the child is really gone, so no writer is still active when the next round
        // or the final opening starts.
        waitpid(pid, nullptr, 0);
    }
    // One left for certain, and files that only look alike, which are not the program's.
    writeFile(programFile().string() + ".tmp-Ab12Cd", "half a write");
    // Near misses of the temporary name: "notmine" has seven characters after ".tmp-" where a
    // leftover has six, ".backup" has another ending, and "Dir123" fits the pattern but is a
    // directory.
    writeFile(programFile().string() + ".tmp-notmine", "kept");
    writeFile(programFile().string() + ".backup", "kept");
    fs::create_directory(programFile().string() + ".tmp-Dir123");

    FileSettings settings(root.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    EXPECT_EQ(folderNames(),
              (std::vector<std::string>{"Zavelle.ini", "Zavelle.ini.backup",
                                        "Zavelle.ini.tmp-Dir123", "Zavelle.ini.tmp-notmine"}));
    const char* login = store.readString(kLastLoginValue);  // never a half-written file
    ASSERT_NE(login, nullptr);
    // Each write stores 1000 equal letters, within the length that can be read, so a full length
    // shows that some complete write survived, whichever letter it was.
    EXPECT_EQ(std::strlen(login), 1000u);
}

// Both opens go through the same settings object, and the captured output is compared as a whole,
// so a second copy of the message would fail the test.
TEST_F(FileSettingsTest, AFolderWhereTheKeyFileShouldBeIsSaidOnce) {
    fs::create_directories(programFile());
    FileSettings settings(root.string());
    ::testing::internal::CaptureStderr();
    RegistryStore store;
    EXPECT_FALSE(store.open(settings, kProgramKeyPath));
    EXPECT_FALSE(store.open(settings, kProgramKeyPath));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zavelle: settings file " + programFile().string() +
                        " is a folder, not a settings file: nothing is kept\n");
}

TEST_F(FileSettingsTest, AReadOnlyKeyFileIsLeftAsItIsWithOneWarning) {
    writeFile(programFile(), "[Values]\nlanguage=dword:00000001\n");
    // The folder stays writable. Replacing a file by rename needs permission on the folder, not on
    // the file, so the read-only mode protects the content only if the store checks it before
    // writing.
    fs::permissions(programFile(), fs::perms::owner_read | fs::perms::group_read);
    FileSettings settings(root.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    ::testing::internal::CaptureStderr();
    // Two different writes fail but must yield a single warning between them; the comparison below
    // covers all of stderr.
    EXPECT_FALSE(store.writeDword(kLanguageValue, 0));
    EXPECT_FALSE(store.writeString(kLastLoginValue, "x@example.com"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zavelle: settings file " + programFile().string() +
                        " is read-only: changes to it are not saved\n");
    EXPECT_EQ(readFile(programFile()), "[Values]\nlanguage=dword:00000001\n");
    EXPECT_EQ(fs::status(programFile()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(store.readDword(kLanguageValue), 1);
}

// A rename onto the link's own path would swap the link for a plain file and leave the target
// stale. The link has to be resolved first and the replacement done in the target's folder.
TEST_F(FileSettingsTest, ASymlinkedKeyFileIsWrittenThroughToItsTarget) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(programFile().parent_path());
    writeFile(elsewhere / "real.ini", "[Values]\nlanguage=dword:00000001\n");
    // Mode 0640 is set explicitly so that a replacement file created with other permissions would
    // be noticed: the new file must take over the old one's mode.
    fs::permissions(elsewhere / "real.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A relative target is resolved from the folder holding the link, so the two ".." steps lead
    // from SOFTWARE/ovuno back to the root.
    fs::create_symlink("../../elsewhere/real.ini", programFile());

    FileSettings settings(root.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    ASSERT_TRUE(store.writeString(kLastLoginValue, "anna@example.se"));
    EXPECT_TRUE(fs::is_symlink(programFile()));
    EXPECT_EQ(fs::read_symlink(programFile()), "../../elsewhere/real.ini");
    const std::string text = readFile(elsewhere / "real.ini");
    EXPECT_NE(text.find("language=dword:00000001"), std::string::npos);
    EXPECT_NE(text.find("lastLogin=string:anna@example.se"), std::string::npos);
    // Its own permissions kept, nothing left beside either of them.
    EXPECT_EQ(fs::status(elsewhere / "real.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Exactly one entry, real.ini itself: temporary and lock files must be cleared from the
    // target's folder as well as from the link's.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Zavelle.ini"});

    // A link to a file that does not exist yet: the file is made where it points.
    fs::remove(elsewhere / "real.ini");
    RegistryStore again;
    ASSERT_TRUE(again.open(settings, kProgramKeyPath));
    ASSERT_TRUE(again.writeDword(kTimeValue, 3));
    EXPECT_TRUE(fs::is_symlink(programFile()));
    EXPECT_NE(readFile(elsewhere / "real.ini").find("time=dword:00000003"), std::string::npos);
}

// Needs no directory, as defaultRoot only works out a path. An XDG_CONFIG_HOME that is unset,
// empty or relative falls back to .config under HOME; an absolute one is used with "zavelle"
// added.
TEST(FileSettingsRoot, FollowsXdgConfigHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv. Later
    // oldXdg serves only to tell whether the variable was set.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/player", 1);
    struct Case {
        const char* xdg;  // null: unset
        const char* root;
    };
    for (Case c :
         {Case{"/tmp/cfg", "/tmp/cfg/zavelle"}, Case{nullptr, "/home/player/.config/zavelle"},
          Case{"", "/home/player/.config/zavelle"},
          Case{"relative/cfg", "/home/player/.config/zavelle"}}) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(platform::posix::FileSettings::defaultRoot(), c.root);
    }
    // A variable that was unset is removed again rather than set to an empty string, so later
    // tests in this process find the environment as it was.
    if (oldXdg) {
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

}  // namespace
}  // namespace zavelle::testing
