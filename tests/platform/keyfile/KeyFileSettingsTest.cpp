// The settings store of key files on every platform: the files of the Linux store byte for
// byte, hand-edited files read and rewritten as the Linux store does, damaged files. Where
// the Linux store is built too, every case also runs through it and both must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyfile/KeyFile.h"
#include "platform/keyfile/KeyFileSettings.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"
#include "text/RegistryStore.h"
#ifdef ZAVELLE_TEST_GLIB_STORE
#include "platform/posix/FileSettings.h"
#endif

namespace zavelle::testing {
namespace {

using namespace platform;
using namespace text;
using platform::keyfile::KeyFile;
using platform::keyfile::KeyFileSettings;
#ifdef ZAVELLE_TEST_GLIB_STORE
using platform::posix::FileSettings;
#endif

namespace fs = std::filesystem;

// A comment naming the key. The cases below show when it appears: a new file gets it, and so does
// a file rewritten without a comment at its top, while a file that starts with a comment of its
// own keeps that instead.
const std::string kHeading = "# Zavelle settings key SOFTWARE\\ovuno\\Zavelle\n";

// What a case does with the program's key, and what it reads back.
struct Outcome {
    // Compared byte for byte, so spacing, order and line ends count as much as the values.
    std::string file;  // the key's file afterwards
    // Empty when the value is absent or cannot be read, which differs from a stored 0.
    std::optional<std::int32_t> language;
    std::optional<std::string> lastLogin;
    bool damagedKept = false;  // a <file>.damaged beside it
};

struct Case {
    const char* name;
    std::optional<std::string> before;  // the file as found; nothing: none yet
    // May be null: the case then only reads, and its file must stay as it was.
    std::function<void(RegistryStore&)> write;
    std::string after;  // the file afterwards
    std::optional<std::int32_t> language;
    std::optional<std::string> lastLogin;
};

// Plays one case against any store, so that the same steps can be run on two implementations and
// their outcomes compared. The file is put in place before the key is opened; with none given,
// opening has to create it.
Outcome run(SettingsBackend& settings, const fs::path& file, const Case& c) {
    if (c.before) writeFile(file, *c.before);
    Outcome out;
    RegistryStore store;
    // An outcome left empty fails the caller's comparison, since each case expects some text in
    // the file.
    if (!store.open(settings, kProgramKeyPath)) return out;
    if (c.write) c.write(store);
    out.language = store.findDword(kLanguageValue);
    // readString gives null for an absent value, which leaves lastLogin empty. Otherwise the text
    // is copied into the outcome before the store goes away.
    if (const char* text = store.readString(kLastLoginValue)) out.lastLogin = text;
    out.file = readFile(file);
    out.damagedKept = fs::exists(file.string() + ".damaged");
    return out;
}

// Each entry pairs a starting file and a change with the exact file that must result. Dwords are
// written as eight hex digits, 0x3a980 as 0003a980, but shorter ones such as dword:1 are read too
// and stay as they are while their own value is untouched. Strings pass from the single-byte code
// page to UTF-8, so C5 is written as C3 85, and come back as the byte they were.
const std::vector<Case>& cases() {
    // A write puts the whole file into one layout: CRLF becomes LF, blanks around the equals sign
    // go, and groups are set apart by an empty line. Comments, unknown groups and the order of
    // lines survive it. The cases without a write show that reading alone does not change the
    // layout.
    static const std::vector<Case> list = {
        {"a fresh key, as the README shows it", std::nullopt,
         [](RegistryStore& s) {
             s.writeDword(kLanguageValue, 1);
             s.writeDword(kTimeValue, 0x3a980);
             s.writeString(kLastLoginValue, "anna@example.com");
         },
         kHeading + "\n[Values]\nlanguage=dword:00000001\ntime=dword:0003a980\n"
                    "lastLogin=string:anna@example.com\n",
         1, "anna@example.com"},
        {"texts in UTF-8 with their line ends and backslashes escaped", std::nullopt,
         [](RegistryStore& s) { s.writeString(kLastLoginValue, "\xC5sa\\\n\r\t x"); },
         kHeading + "\n[Values]\nlastLogin=string:\xC3\x85sa\\\\\\n\\r\t x\n", std::nullopt,
         "\xC5sa\\\n\r\t x"},
        {"comments, other groups, CRLF and blanks around '=' are kept; a new value goes at "
         "the end of its group",
         "# mine\r\n\r\n[Other]\r\nx = 1\r\n\r\n[Values]\r\n  language = dword:1\r\n# note\r\n"
         "\r\n[Last]\r\ny=2\r\n",
         [](RegistryStore& s) { s.writeDword(kTimeValue, 5); },
         "# mine\n\n[Other]\nx=1\n\n[Values]\nlanguage=dword:1\n# note\n\ntime=dword:00000005\n\n"
         "[Last]\ny=2\n",
         1, std::nullopt},
        {"a file without the group gets it at the end, and the heading", "[Other]\na=b\n",
         [](RegistryStore& s) { s.writeDword(kLanguageValue, 1); },
         kHeading + "\n[Other]\na=b\n\n[Values]\nlanguage=dword:00000001\n", 1, std::nullopt},
        {"the last of two lines of one name counts and is the one written",
         "[Values]\nlanguage=dword:1\nlanguage=dword:2\n",
         [](RegistryStore& s) { s.writeDword(kLanguageValue, 3); },
         kHeading + "\n[Values]\nlanguage=dword:1\nlanguage=dword:00000003\n", 3, std::nullopt},
        {"a group given twice is one group",
         "[Values]\nlanguage=dword:1\n[X]\n[Values]\n"
         "lastLogin=string:b\n",
         [](RegistryStore& s) { s.writeDword(kTimeValue, 3); },
         kHeading +
             "\n[Values]\nlanguage=dword:1\nlastLogin=string:b\ntime=dword:00000003\n\n[X]\n",
         1, "b"},
        {"a removed value's line goes, the rest stays",
         "#top\n[Values]\nlanguage=dword:1\n   \ntime=dword:2\n",
         [](RegistryStore& s) { s.removeValue(kLanguageValue); },
         "#top\n\n[Values]\n   \ntime=dword:2\n", std::nullopt, std::nullopt},
        {"escapes are read; a leading blank may be written as one",
         "[Values]\n"
         "lastLogin=string:\\sx\\ty\n",
         nullptr, "[Values]\nlastLogin=string:\\sx\\ty\n", std::nullopt, " x\ty"},
        {"an unknown escape is read as it stands", "[Values]\nlastLogin=string:a\\qb\n", nullptr,
         "[Values]\nlastLogin=string:a\\qb\n", std::nullopt, "a\\qb"},
        {"a backslash at the end is dropped", "[Values]\nlastLogin=string:a\\\n", nullptr,
         "[Values]\nlastLogin=string:a\\\n", std::nullopt, "a"},
        {"Encoding UTF-8 is accepted", "[Values]\nEncoding=UTF-8\nlanguage=dword:1\n", nullptr,
         "[Values]\nEncoding=UTF-8\nlanguage=dword:1\n", 1, std::nullopt},
    };
    return list;
}

// Files that are not key files: what can still be read of them is kept (a line that is not
// a group, value or comment costs that line only), and the next write moves them aside.
struct Damaged {
    // A string with a length of its own, so that it can hold a NUL byte.
    std::string bytes;
    std::optional<std::int32_t> language;  // what still reads
};
// The entry with the NUL passes its length, 9 + 17 + 2 = 28, because a plain literal would end at
// the NUL. C0 A0 is a two-byte spelling of the blank, 0x20, which UTF-8 forbids. After a broken
// group line the values below it belong to no group, so language is not found there; the torn line
// in the last entry comes after language and leaves it readable.
const std::vector<Damaged>& damagedFiles() {
    static const std::vector<Damaged> list = {
        {"language=dword:1\n[Values]\n", std::nullopt},        // a value before the first group
        {"[Values]\nlanguage dword:1\n", std::nullopt},        // neither value, group nor comment
        {"[Values\nlanguage=dword:1\n", std::nullopt},         // an unclosed group
        {"[Val[ues]\nlanguage=dword:1\n", std::nullopt},       // a bracket in the group name
        {"[Values]\n=dword:1\n", std::nullopt},                // an empty name
        {"[Values]\n lan]guage=dword:1\n", std::nullopt},      // a bracket in the value name
        {"[Values]\nEncoding=latin1\nlanguage=dword:1\n", 1},  // another encoding
        {"[Values]\nlastLogin=string:\xE4\n", std::nullopt},   // not UTF-8
        {"[Values]\nlastLogin=string:\xC0\xA0\n", std::nullopt},       // an overlong form
        {std::string("[Values]\nlanguage=dword:1\n\0\n", 28), 1},      // a NUL byte
        {"[Values]\nlanguage=dword:1\nlastLogin=string:\xE4sa\n", 1},  // one line not UTF-8
        {"[Values]\nlanguage=dword:1\n[[[ torn\nmusic=dword:0\n",
         1},  // a torn line among good ones
    };
    return list;
}

// The folder is a member, and gtest builds a new fixture object for each test, so the tests do not
// share a root.
class KeyFileSettingsTest : public ::testing::Test {
  protected:
    // Spells out where the program's key must lie under a root: the parts of its path become
    // folders and the last one the file. Building it here, without asking the store, makes a
    // change of that mapping show up as a failure.
    static fs::path programFile(const fs::path& root) {
        return root / "SOFTWARE" / "ovuno" / "Zavelle.ini";
    }
    TempFolder folder;
};

TEST_F(KeyFileSettingsTest, WritesAndReadsTheFilesOfTheLinuxStore) {
    int index = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A root for each case, as a file left by one case would otherwise be the starting file of
        // the next.
        const fs::path root = folder.path() / ("portable" + std::to_string(index));
        KeyFileSettings settings(root.generic_string());
        const Outcome got = run(settings, programFile(root), c);
        EXPECT_EQ(got.file, c.after);
        EXPECT_EQ(got.language, c.language);
        EXPECT_EQ(got.lastLogin, c.lastLogin);
#ifdef ZAVELLE_TEST_GLIB_STORE
        // The second store gets a root of its own, so both begin from the same state and neither
        // sees the other's file.
        const fs::path glibRoot = folder.path() / ("glib" + std::to_string(index));
        FileSettings glib(glibRoot.string());
        // The result is checked against the written expectation above and here against the other
        // store, so a mistake in the table cannot hide a difference between the two.
        const Outcome expected = run(glib, programFile(glibRoot), c);
        EXPECT_EQ(got.file, expected.file) << "the Linux store writes another file";
        EXPECT_EQ(got.language, expected.language);
        EXPECT_EQ(got.lastLogin, expected.lastLogin);
#endif
        ++index;
    }
}

TEST_F(KeyFileSettingsTest, DamagedFilesKeepWhatCanBeReadAndAreKeptAsideOnTheNextWrite) {
    int index = 0;
    for (const Damaged& c : damagedFiles()) {
        SCOPED_TRACE(c.bytes);
        const fs::path root = folder.path() / std::to_string(index++);
        KeyFileSettings settings(root.generic_string());
        const fs::path file = programFile(root);
        writeFile(file, c.bytes);
        RegistryStore store;
        ASSERT_TRUE(store.open(settings, kProgramKeyPath));  // the program goes on
        EXPECT_EQ(store.findDword(kLanguageValue), c.language);
        // Holds for the whole list: the entries that have a lastLogin carry bytes that are not
        // UTF-8.
        EXPECT_EQ(store.readString(kLastLoginValue), nullptr);
        // Opening and reading must leave even a damaged file untouched; only a write may replace
        // it.
        EXPECT_EQ(readFile(file), c.bytes);  // reading changes nothing

        // The first write moves the damaged bytes aside and starts a clean file from the values
        // that could be read.
        ASSERT_TRUE(store.writeDword(kTimeValue, 99));
        EXPECT_EQ(store.readDword(kTimeValue), 99);
        EXPECT_EQ(store.findDword(kLanguageValue), c.language);  // written back with the change
        // The copy must be the original bytes, not the part that was understood.
        EXPECT_EQ(readFile(file.string() + ".damaged"), c.bytes);
        // With no language to carry over, the new file holds just the heading and the new value;
        // 99 is 63 in hex. The other entries keep further values, so this fixed text does not fit
        // them.
        if (!c.language) {
            EXPECT_EQ(readFile(file), kHeading + "\n[Values]\ntime=dword:00000063\n");
        }
#ifdef ZAVELLE_TEST_GLIB_STORE
        // The Linux store keeps the same of the same files, and writes the same file after.
        const fs::path glibRoot = folder.path() / ("glib" + std::to_string(index));
        writeFile(programFile(glibRoot), c.bytes);
        FileSettings glib(glibRoot.string());
        RegistryStore glibStore;
        ASSERT_TRUE(glibStore.open(glib, kProgramKeyPath));
        EXPECT_EQ(glibStore.findDword(kLanguageValue), c.language);
        ASSERT_TRUE(glibStore.writeDword(kTimeValue, 99));
        // Compares the files after the write, which also covers the entries that have no fixed
        // text above.
        EXPECT_EQ(readFile(programFile(glibRoot)), readFile(file));
#endif
    }
}

// What either store writes, every store reads back as the same type and bytes.
TEST_F(KeyFileSettingsTest, ValuesOfEveryTypeRoundTripThroughEveryStore) {
    struct Value {
        const char* name;
        ValueType type;
        std::string bytes;
    };
    // Picks values that a text format could easily change: no bytes at all, a dword of two bytes,
    // a string with a NUL inside, one with no closing NUL, a type number outside the named ones,
    // and a name with a blank. Lengths are given wherever a NUL occurs, since the literal would be
    // cut there.
    const Value values[] = {
        {"emptyBinary", ValueType::Binary, ""},
        {"id", ValueType::Binary, std::string("\xDE\xAD\0\xFF", 4)},
        {"oddDword", ValueType::Dword, std::string("\x01\x02", 2)},  // not 4 bytes
        {"innerNul", ValueType::String, std::string("ab\0cd\0", 6)},
        {"noNul", ValueType::String, "abc"},
        {"otherType", static_cast<ValueType>(7), std::string("\0\xFF", 2)},
        {"with space", ValueType::Dword, std::string("\x2A\0\0\0", 4)},
        {"allBytes", ValueType::String,
         [] {
             // Bytes 1 to 255 and a closing NUL, 256 in all. The counter is an int because an
             // 8-bit one could not reach the end value 256.
             std::string s;
             for (int b = 1; b < 256; ++b) s.push_back(char(b));
             return s + '\0';
         }()},
    };
    struct Store {
        const char* name;
        // Makes a new store on the given root, so writer and reader share nothing but the files.
        std::function<std::unique_ptr<SettingsBackend>(const fs::path&)> make;
    };
    const Store stores[] = {
        {"portable",
         [](const fs::path& root) {
             return std::make_unique<KeyFileSettings>(root.generic_string());
         }},
#ifdef ZAVELLE_TEST_GLIB_STORE
        {"glib",
         [](const fs::path& root) { return std::make_unique<FileSettings>(root.string()); }},
#endif
    };
    // Pairs each writer with each reader: one pair with the portable store alone, four when the
    // Linux store is built in.
    for (const Store& writer : stores) {
        SCOPED_TRACE(std::string("written by the ") + writer.name + " store");
        // Named after the writer, and used again by the readers below so that they open the files
        // just written.
        const fs::path root = folder.path() / writer.name;
        {
            // The block ends the writer's key and store before any reader starts, so the values
            // can come only from disk.
            const std::unique_ptr<SettingsBackend> settings = writer.make(root);
            auto key = settings->openKey(kProgramKeyPath);
            ASSERT_TRUE(key);
            for (const Value& v : values)
                ASSERT_TRUE(key->set(v.name, v.type,
                                     reinterpret_cast<const std::uint8_t*>(v.bytes.data()),
                                     v.bytes.size()))
                    << v.name;
        }
        for (const Store& reader : stores) {
            SCOPED_TRACE(std::string("read by the ") + reader.name + " store");
            const std::unique_ptr<SettingsBackend> settings = reader.make(root);
            auto key = settings->openKey(kProgramKeyPath);
            ASSERT_TRUE(key);
            for (const Value& v : values) {
                SCOPED_TRACE(v.name);
                StoredValue got;
                ASSERT_TRUE(key->query(v.name, got));
                EXPECT_EQ(got.type, v.type);
                // Compared with the length included, so a lost or added closing NUL is noticed.
                EXPECT_EQ(std::string(got.data.begin(), got.data.end()), v.bytes);
            }
        }
    }
}

TEST_F(KeyFileSettingsTest, KeysAreFilesUnderTheRootAndBadPathsAreRefused) {
    const fs::path root = folder.path();
    KeyFileSettings settings(root.generic_string());
    // The result uses forward slashes on each platform, which is why the root is compared in its
    // generic form.
    EXPECT_EQ(settings.fileFor("SOFTWARE\\ovuno\\ComputerID"),
              root.generic_string() + "/SOFTWARE/ovuno/ComputerID.ini");
    // Refused are an empty path, parts that are "." or "..", empty parts at the start, the end or
    // in the middle, and a line break. Forward slashes count as separators too, or "a/../../b"
    // would climb out of the root.
    for (std::string_view bad : {"", "..", "a\\..\\..\\etc", "a/../../b", "\\abs", "a\\", "a\\\\b",
                                 "a\\.\\b", "new\nline"}) {
        SCOPED_TRACE(bad);
        // The empty string is how fileFor reports a refusal; openKey reports it with null.
        EXPECT_EQ(settings.fileFor(bad), "");
        EXPECT_EQ(settings.openKey(bad), nullptr);
    }
    // A refused path must not leave a file or folder behind. This has to be checked before the
    // next line, which creates the first one.
    EXPECT_TRUE(fs::is_empty(root));
    ASSERT_NE(settings.openKey(kProgramKeyPath), nullptr);
    EXPECT_EQ(readFile(programFile(root)), kHeading);  // the key is made on open

    // A folder where the key's file should be: the key cannot be opened.
    fs::create_directories(root / "SOFTWARE" / "ovuno" / "Taken.ini");
    EXPECT_EQ(settings.openKey("SOFTWARE\\ovuno\\Taken"), nullptr);
}

TEST_F(KeyFileSettingsTest, EveryKeyReadsTheFileAfreshAndNoTemporaryFileIsLeft) {
    KeyFileSettings settings(folder.string());
    RegistryStore first, second;
    ASSERT_TRUE(first.open(settings, kProgramKeyPath));
    ASSERT_TRUE(second.open(settings, kProgramKeyPath));
    ASSERT_TRUE(first.writeDword(kLanguageValue, 1));
    // The second store was opened before language was written. If it wrote back what it saw on
    // opening, the language line would be lost, so a write has to start from the file as it is
    // now.
    ASSERT_TRUE(second.writeDword(kTimeValue, 500));
    EXPECT_EQ(second.readDword(kLanguageValue), 1);
    // The other direction: a read also goes to the file and not to what the store saw earlier.
    EXPECT_EQ(first.readDword(kTimeValue), 500);
    ASSERT_TRUE(first.removeValue(kLanguageValue));
    EXPECT_FALSE(second.findDword(kLanguageValue).has_value());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(programFile(folder.path()).parent_path()))
        names.push_back(entry.path().filename().string());
    // The folder must list the key's file alone once the writes are done.
    EXPECT_EQ(names, std::vector<std::string>{"Zavelle.ini"});
}

// Two writers with stores of their own (as two programs have) change one key at once, each
// its own values, both adding to one counter and reading back what they wrote: nothing
// either of them wrote may be lost, and no lock file stays behind.
TEST_F(KeyFileSettingsTest, TwoWritersAtOnceLoseNothing) {
    // Each thread writes 150 values of its own and adds 150 to the shared counter, so 300 values
    // and a counter of 300 are due at the end.
    constexpr int kWrites = 150;
    // One count per thread, so the two do not write to the same variable; they are read after both
    // joins.
    int failures[2] = {0, 0};
    auto writer = [&](const std::string& prefix, int& failed) {
        // Created inside the thread: the two writers have no store object in common and can only
        // be kept apart through the file system.
        KeyFileSettings settings(folder.string());
        RegistryStore store;
        if (!store.open(settings, kProgramKeyPath)) {
            ++failed;
            return;
        }
        for (int i = 0; i < kWrites; ++i) {
            failed += !store.writeDword(prefix + std::to_string(i), i);
            // Reading, adding and writing must be one locked step. If both threads read 7 and both
            // wrote 8, one addition would be lost and the total would fall short of 300.
            failed += !store.addToDword("counter", 1);
            // An absent value compares unequal to the number, so a lost write and a wrong one both
            // count as a failure.
            failed += store.findDword(prefix + std::to_string(i)) != i;
        }
    };
    // std::thread copies its arguments, so the count goes in through std::ref to be changed in
    // place.
    std::thread a(writer, "a", std::ref(failures[0]));
    std::thread b(writer, "b", std::ref(failures[1]));
    a.join();
    b.join();
    EXPECT_EQ(failures[0], 0);
    EXPECT_EQ(failures[1], 0);
    // A new store reads the final file, independent of what the writers saw on their way.
    KeyFileSettings settings(folder.string());
    RegistryStore store;
    ASSERT_TRUE(store.open(settings, kProgramKeyPath));
    int missing = 0;
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kWrites; ++i)
            missing += store.findDword(std::string(prefix) + std::to_string(i)) != i;
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(store.readDword("counter"), 2 * kWrites);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(programFile(folder.path()).parent_path()))
        names.push_back(entry.path().filename().string());
    // Also shows that no damaged copy was made: neither writer met a half-written file.
    EXPECT_EQ(names, std::vector<std::string>{"Zavelle.ini"});
}

TEST(KeyFileText, EscapesRoundTrip) {
    // Covers blanks at the start, in the middle and at the end, line breaks, backslashes and the
    // empty text.
    for (std::string text : {"", " lead", "\tlead", "a\\b", "x\ny\rz", " \\ \t", "tail \t"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KeyFile::unescape(KeyFile::escape(text)), text);
    }
    // Only the blanks at the start are escaped; the one in the middle and the tab at the end stay
    // as they are.
    EXPECT_EQ(KeyFile::escape("  a b\t"), "\\s\\sa b\t");
    // Malformed escapes do not fail: a lone backslash at the end is dropped, and an unknown one
    // keeps both of its characters.
    EXPECT_EQ(KeyFile::unescape("ends in \\"), "ends in ");
    EXPECT_EQ(KeyFile::unescape("\\q"), "\\q");
}

}  // namespace
}  // namespace zavelle::testing
