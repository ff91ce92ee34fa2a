// WinINet loaded by name, the shell's URL handler, and the system facts.
#include <gtest/gtest.h>
#include <windows.h>
#include <winsock2.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/win32/ShellBrowser.h"
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/WinInetLibrary.h"

namespace zavelle::platform::win32 {
namespace {

using Outcome = InternetLoadResult::Outcome;

TEST(WinInetLibrary, AMissingLibraryOrEntryPointIsToldApartAndNothingIsCalled) {
    // The two failures leave different traces: no library at all, or a library that lacks a
    // function, in which case the result also names it.
    WinInetLibrary missing;
    EXPECT_EQ(missing.load("no-such-library.dll").outcome, Outcome::LibraryMissing);
    EXPECT_EQ(missing.openRoot("ZureRovi"), 0u);  // never loaded: nothing to call

    WinInetLibrary wrong;  // a library without the entry points
    // kernel32.dll is present in every Windows process, so the loading itself succeeds and the
    // search for the entry points is what fails.
    const InternetLoadResult result = wrong.load("kernel32.dll");
    EXPECT_EQ(result.outcome, Outcome::EntryMissing);
    EXPECT_EQ(result.missingEntry, "InternetOpenA");
    std::string out;
    // Finding the file is not enough: without its entry points the object refuses calls just as
    // one that was never loaded.
    EXPECT_FALSE(wrong.canonicalizeUrl("http://a/b c", out, 100));
}

TEST(WinInetLibrary, UrlsAreCanonicalisedAndARefusedConnectionGivesItsErrorAndText) {
    WinInetLibrary internet;
    ASSERT_EQ(internet.load("wininet.dll").outcome, Outcome::Loaded);
    EXPECT_EQ(internet.load("wininet.dll").outcome, Outcome::Loaded);  // kept loaded
    std::string out;
    // Only the space is escaped, to %20; the '?', '=' and '&' that divide the query stay as they
    // are.
    ASSERT_TRUE(internet.canonicalizeUrl("http://www.example.se/send.asp?to=a b&x=1", out, 16383));
    EXPECT_EQ(out, "http://www.example.se/send.asp?to=a%20b&x=1");
    // A typed address: its bytes escaped, '%' and the URL's own delimiters kept.
    ASSERT_TRUE(internet.canonicalizeUrl("http://h/p?from=\xe5sa@x.se&to=<b>%41", out, 16383));
    // The single byte E5 becomes %E5, not a two-byte UTF-8 form, and %41 is neither decoded to A
    // nor escaped a second time.
    EXPECT_EQ(out, "http://h/p?from=%E5sa@x.se&to=%3Cb%3E%41");
    // The path is simplified too: a/../b becomes b, while the '@' in the query is kept.
    ASSERT_TRUE(internet.canonicalizeUrl("http://h/a/../b?x=y@z w", out, 16383));
    EXPECT_EQ(out, "http://h/b?x=y@z%20w");
    // This URL has 9 + 100 = 109 characters against a limit of 50, and is refused rather than cut
    // short.
    EXPECT_FALSE(internet.canonicalizeUrl("http://h/" + std::string(100, 'a'), out, 50));

    internet.setTimeouts(5, 5);
    const InternetHandle root = internet.openRoot("ZureRovi");
    ASSERT_NE(root, 0u);
    // Port 1 of the loopback address: nothing listens there.
    const InternetHandle connection = internet.connect(root, "127.0.0.1", 1);
    ASSERT_NE(connection, 0u);  // no traffic yet
    const InternetHandle request = internet.openRequest(connection, "POST", "/r0005.asp");
    ASSERT_NE(request, 0u);
    // The first step that needs the network, so the refused connection shows up here and not in
    // connect or openRequest.
    EXPECT_FALSE(
        internet.sendRequest(request, "Content-Type: application/x-www-form-urlencoded", "f1=00"));
    std::int32_t number = 0;
    std::string text;
    internet.lastResponse(number, text);
    EXPECT_EQ(number, 12029);  // ERROR_INTERNET_CANNOT_CONNECT
    EXPECT_FALSE(text.empty());
    // Starts at 99 so that the 0 checked below must have been written by the failing readFile.
    std::size_t read = 99;
    char buffer[16];
    internet.closeHandle(request);
    EXPECT_FALSE(internet.readFile(0, buffer, sizeof buffer, read));
    EXPECT_EQ(read, 0u);
    // The connection is still open here, so the 0 is due to the path, which has to begin with a
    // slash.
    EXPECT_EQ(internet.openRequest(connection, "POST", "no-slash"), 0u);
    // Handles are closed from the inside out: request, connection, root.
    internet.closeHandle(connection);
    internet.closeHandle(root);
}

// A server that takes the connection (the system completes it from the listen queue) and
// never answers: the request ends after its own limit instead of waiting without end.
TEST(WinInetLibrary, ARequestToASilentServerEndsAfterItsTimeOut) {
    // The test uses sockets of its own for the listener, and Winsock must be started before the
    // first of them and cleaned up after the last.
    WSADATA wsa;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    // The port stays 0, which lets the system pick a free one at bind. getsockname then reads back
    // the number, so the test cannot collide with a port in use.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int length = sizeof address;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(listen(listener, 4), 0);

    WinInetLibrary internet;
    ASSERT_EQ(internet.load("wininet.dll").outcome, Outcome::Loaded);
    internet.setTimeouts(1, 1);
    const InternetHandle root = internet.openRoot("ZureRovi");
    // sin_port is in network byte order, while connect takes the plain number, as with port 1 in
    // the test above.
    const InternetHandle connection = internet.connect(root, "127.0.0.1", ntohs(address.sin_port));
    const InternetHandle request = internet.openRequest(connection, "POST", "/r0005.asp");
    ASSERT_NE(request, 0u);
    // Only sendRequest is timed. The steady clock is not moved by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    const bool sent =
        internet.sendRequest(request, "Content-Type: application/x-www-form-urlencoded", "f1=00");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(sent);
    std::int32_t number = 0;
    std::string text;
    internet.lastResponse(number, text);
    // ERROR_INTERNET_TIMEOUT, or the connection ended by the library at its limit.
    EXPECT_TRUE(number == 12002 || number == 12030) << number << " " << text;
    // A limit of 1 s is kept, not the library's default of minutes or none.
    EXPECT_LT(waited, std::chrono::seconds(20));
    internet.closeHandle(request);
    internet.closeHandle(connection);
    internet.closeHandle(root);
    closesocket(listener);
    WSACleanup();
}

TEST(ShellBrowser, OnlyWebUrlsAreHandedOn) {
    struct Case {
        const char* url;
        bool web;
    };
    // The scheme is matched without regard to case, and a line feed refuses even an http address.
    // Paths, file: URLs and bare names must fail because the shell would start them as programs or
    // open them as files.
    for (const Case c :
         {Case{"http://www.ovuno.com/redirect.asp?gameid=27", true},
          Case{"HTTPS://example.se/", true}, Case{"file:///c:/windows/notepad.exe", false},
          Case{"C:\\windows\\notepad.exe", false}, Case{"calc", false}, Case{"http://a/\nb", false},
          Case{"", false}})
        EXPECT_EQ(isWebUrl(c.url), c.web) << c.url;
    ShellBrowser browser;
    // Set before the first open, so that no real browser starts during the test. The listener is
    // still told, and open still returns true for a web address.
    browser.setLaunching(false);
    std::vector<std::string> seen;
    browser.setListener([&](const std::string& url) { seen.push_back(url); });
    EXPECT_TRUE(browser.open("http://www.ovuno.com/"));
    EXPECT_FALSE(browser.open("notepad.exe"));
    // One entry only: the refused notepad.exe did not reach the listener either.
    EXPECT_EQ(seen, std::vector<std::string>{"http://www.ovuno.com/"});
}

TEST(Win32SystemInfo, ProcessorsAreNumberedAsTheClassicCallNumbersThem) {
    struct Case {
        WORD architecture;
        DWORD type;
        ProcessorType expected;
    };
    // For Intel the processor type decides between 386, 486 and Pentium. A 64-bit x86 processor
    // counts as a Pentium, and an architecture outside the classic numbering, such as ARM64,
    // becomes Other.
    for (const Case c : {
             Case{PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_386, ProcessorType::Intel386},
             Case{PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_486, ProcessorType::Intel486},
             Case{PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM,
                  ProcessorType::IntelPentium},
             Case{PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_AMD_X8664, ProcessorType::IntelPentium},
             Case{PROCESSOR_ARCHITECTURE_MIPS, PROCESSOR_MIPS_R4000, ProcessorType::MipsR4000},
             Case{PROCESSOR_ARCHITECTURE_ALPHA, PROCESSOR_ALPHA_21064, ProcessorType::Alpha21064},
             Case{PROCESSOR_ARCHITECTURE_ARM64, 0, ProcessorType::Other},
         })
        EXPECT_EQ(processorFromSystemInfo(c.architecture, c.type), c.expected) << c.type;
}

TEST(Win32SystemInfo, TheProgramsOwnFileOpensAndGuidsAreFresh) {
    Win32SystemInfo system;
    const std::string path = system.ownFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(".exe"), std::string::npos);
    // Opening the file shows that the path is complete and usable, not merely that it contains
    // ".exe".
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    // Both start as zeros, so a randomGuid that returned true without filling them would leave
    // them equal and fail below.
    std::array<std::uint8_t, 16> a{}, b{};
    ASSERT_TRUE(system.randomGuid(a));
    ASSERT_TRUE(system.randomGuid(b));
    EXPECT_NE(a, b);
    EXPECT_GE(system.osVersion().major, 5u);
    // Holds for seconds counted from 1970; a count since the system started would be far too
    // small.
    EXPECT_GT(system.wallSeconds(), 1600000000);
}

}  // namespace
}  // namespace zavelle::platform::win32
