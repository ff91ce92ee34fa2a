// The seed ticket as the game asks for it: what it sends (no more of the player than a
// registration), which answers count, and the request away from the game's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "online/HttpClient.h"
#include "online/SeedTicket.h"
#include "support/ScriptedInternet.h"

namespace zavelle::testing {
namespace {

// Feeds canned replies to the ticket code at three levels: the reply parser alone, the fetch that
// returns its result directly, and the request that runs in the background and is polled.
// ScriptedInternet takes the place of the network and records what was sent, so the tests see both
// directions. A reply counts when a ticket line is followed by a seed line that fits 32 bits;
// after a refused one the fresh ticket is still empty and its seed 0.
TEST(SeedTicket, OnlyATicketAndASeedCount) {
    struct Case {
        const char* reply;
        bool counts;
        const char* ticket;
        std::uint32_t seed;
    } cases[] = {
        {"ticket 1767229200.NTQ.c2ln-_\nseed 54321\n", true, "1767229200.NTQ.c2ln-_", 54321},
        {"ticket abc\r\nseed 4294967295\r\n", true, "abc", 4294967295u},
        {"ticket abc\nseed 4294967296\n", false, "", 0},
        {"ticket abc\nseed -1\n", false, "", 0},
        {"ticket abc\nseed \n", false, "", 0},
        {"seed 5\nticket abc\n", false, "", 0},
        {"ticket a b\nseed 5\n", false, "", 0},
        {"ticket a/../b\nseed 5\n", false, "", 0},
        {"ticket \nseed 5\n", false, "", 0},
        {"<html>portal</html>", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        online::SeedTicket ticket;
        EXPECT_EQ(online::readTicketReply(c.reply, ticket), c.counts) << c.reply;
        EXPECT_EQ(ticket.ticket, c.ticket) << c.reply;
        EXPECT_EQ(ticket.seed, c.seed) << c.reply;
    }
    online::SeedTicket longest;
    // 200 characters is the longest ticket taken, and one more refuses the whole reply. The last
    // line counts without a newline at its end.
    EXPECT_TRUE(online::readTicketReply("ticket " + std::string(200, 'x') + "\nseed 1", longest));
    EXPECT_FALSE(online::readTicketReply("ticket " + std::string(201, 'x') + "\nseed 1", longest));
}

TEST(SeedTicket, TheRequestSendsTheGameAndTheLastLoginOnly) {
    for (const std::string login : {"", "anna+bar@example.se"}) {
        ScriptedInternet library;
        library.replies = {"ticket t1\nseed 7\n"};
        online::OnlineSettings settings;
        const std::optional<online::SeedTicket> ticket =
            online::TicketRequest::fetch(&library, settings, login);
        ASSERT_TRUE(ticket) << login;
        EXPECT_EQ(ticket->ticket, "t1");
        EXPECT_EQ(ticket->seed, 7u);
        ASSERT_EQ(library.sent.size(), 1u);
        EXPECT_EQ(library.sent[0].path, "/ticket");
        EXPECT_EQ(library.sent[0].header, online::HttpClient::kFormHeader);
        // An empty login leaves out the whole parameter instead of sending "login=". The plus must
        // go as %2B, since a bare + in a form body reads as a space.
        EXPECT_EQ(library.sent[0].body,
                  login.empty() ? "gameid=27" : "gameid=27&login=anna%2Bbar%40example.se");
    }
    // No answer, or none of a ticket: the game plays without one.
    ScriptedInternet silent;
    online::OnlineSettings settings;
    EXPECT_FALSE(online::TicketRequest::fetch(&silent, settings, ""));
    ScriptedInternet portal;
    portal.replies = {"<html>sign in to the hotel's network</html>"};
    EXPECT_FALSE(online::TicketRequest::fetch(&portal, settings, ""));
}

TEST(SeedTicket, TheBackgroundRequestIsTakenOnceAndNothingGoesWithoutAServer) {
    ScriptedInternet library;
    library.replies = {"ticket t2\nseed 9\n"};
    online::OnlineSettings settings;
    {
        online::TicketRequest request;
        ASSERT_TRUE(request.start(&library, settings, ""));
        std::optional<online::SeedTicket> ticket;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // take() gives nothing until the background answer is in, so it is polled every
        // millisecond. The ten second limit turns an answer that never comes into a failure
        // instead of a hang.
        while (!(ticket = request.take()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ticket);
        EXPECT_EQ(ticket->seed, 9u);
        EXPECT_FALSE(request.take()) << "taken once";
    }
    ScriptedInternet unused;
    unused.replies = {"ticket t3\nseed 1\n"};
    // An empty host means there is no server: start() refuses, and the scripted reply stays
    // unused.
    settings.scoreServer.host.clear();
    online::TicketRequest none;
    EXPECT_FALSE(none.start(&unused, settings, "anna@example.se"));
    EXPECT_FALSE(none.start(nullptr, online::OnlineSettings{}, ""));
    EXPECT_TRUE(unused.sent.empty());
}

}  // namespace
}  // namespace zavelle::testing
