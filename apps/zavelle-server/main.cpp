// zavelle-server: the game's score server, web server and customer redirect server.
//   serve --listen HOST:PORT --database URL [--config FILE] [--log FILE]
//   member add EMAIL --database URL [--name NAME]   (the password on standard input)
//   build accept FILE --database URL [--label TEXT]
//   migrate --database URL
//   export --database URL [--table registrations|members|builds]   (one JSON a line)
//   backup --database sqlite:PATH --to FILE         (a copy while servers run)
//   replay FILE [--config FILE]                     (replay a proof, print the verdict as JSON)
//   score remove ID --reason TEXT --database URL    (take a registration off the top list)
//   score flagged --database URL                    (registrations flagged for review)
//   member ban EMAIL --database URL [--reason TEXT] (take a member off the top list)
//   actions --database URL                          (the operator actions taken so far)
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "Version.h"
#include "app/App.h"
#include "app/Config.h"
#include "auth/Names.h"
#include "auth/Passwords.h"
#include "gamecode/GameCode.h"
#include "http/HttpServer.h"
#include "mail/Mailer.h"
#include "pages/Pages.h"
#include "proof/ReplayWorkers.h"
#include "proto/MailAddress.h"
#include "store/Backup.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/Store.h"

using namespace zavelle::server;

namespace {

// Returns 1 so that a command can report its error and leave in one statement.
int fail(const std::string& message) {
    std::cerr << "zavelle-server: " << message << "\n";
    return 1;
}

// This program again, one process a proof (see ReplayWorkers.h).
ReplayProgram replayProgram() { return {"/proc/self/exe", {"replay-worker"}}; }

// Both serve and the replay command take their caps from here, so with the same settings a proof
// meets the same limits in either. The pass limit is not set and keeps the default of ReplayCaps.
ReplayCaps replayCaps(const ServerConfig& config) {
    ReplayCaps caps;
    caps.cpuMilliseconds = config.replayCpuMilliseconds;
    caps.memoryBytes = config.replayMemoryBytes;
    caps.limits.maxProofBytes = config.maxProofBytes;
    return caps;
}

// Gives null with error set when the database cannot be opened, its version cannot be read, or its
// schema is older than this program's. With migrate true an old schema is brought up to date
// first; with false it is left untouched and the operator is told which command to run. serve,
// member add and build accept pass true; the export, listing, score and ban commands pass false.
std::unique_ptr<Database> openDatabase(const std::string& url, int connections, bool migrate,
                                       std::string& error) {
    auto database = Database::open(url, connections, error);
    if (!database) return nullptr;
    int version = 0;
    if (!schemaVersion(*database, version, error)) return nullptr;
    if (version < latestSchemaVersion()) {
        if (!migrate) {
            error = "the database has schema version " + std::to_string(version) +
                    "; run zavelle-server migrate";
            return nullptr;
        }
        int applied = 0;
        if (!migrateDatabase(*database, applied, error)) return nullptr;
    }
    return database;
}

// The log file on standard output and error (opened again on SIGHUP, after logrotate moved
// it). False with `error`.
bool openLog(const std::string& path, std::string& error) {
    // O_APPEND makes each write land at the current end of the file, also when several processes
    // log to it. O_CLOEXEC covers this temporary descriptor; the two copies made below do not
    // inherit the flag, so child programs still have standard output and error.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        error = "cannot open the log " + path + ": " + std::strerror(errno);
        return false;
    }
    // Text still buffered belongs to the old target and has to leave before the descriptors
    // change. A failed open returns above this point, so the old log stays in use.
    std::fflush(stdout);
    std::cerr.flush();
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    return true;
}

// Runs the servers until a signal or an error ends them. The order matters: signals are blocked
// before a thread exists, the log is opened before anything else can fail, settings are checked
// before the database is touched, and the port is bound last, when requests can be answered.
int serve(const std::string& listen, const std::string& url, const std::string& configPath,
          const std::string& logPath) {
    // Signals are taken by one thread; every other thread is started with them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // The mask is inherited by threads created later, so this has to come before the first of
    // them. A blocked signal stays pending until the watcher's sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that closes its connection early would otherwise end the whole process with
    // SIGPIPE; ignored, the write fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::string logError;
    // From here on fail() writes to the log file, so errors in the settings or the database are
    // found there as well.
    if (!logPath.empty() && !openLog(logPath, logError)) return fail(logError);

    ServerConfig config = defaultConfig();
    std::string error;
    // The file is read over the defaults, so config already holds usable values when no --config
    // is given.
    if (!configPath.empty() && !loadConfig(configPath, config, error)) return fail(error);
    ListenAddress address;
    if (!parseListenAddress(listen, address)) return fail("--listen must be HOST:PORT");
    // With port 0 the system picks the port at bind time, so no address can be built here and
    // publicUrl keeps what the settings hold.
    if (!config.publicUrlGiven && address.port != 0) {
        // The links in mails point where the server listens unless the settings say otherwise.
        std::string host = address.host;
        if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";
        if (host == "::") host = "::1";
        if (host.find(':') != std::string::npos) host = "[" + host + "]";
        config.publicUrl = "http://" + host + ":" + std::to_string(address.port);
    }
    // Checked before openDatabase, which may migrate, so that unusable hash limits stop the start
    // with the database unchanged.
    if (!Passwords::initialise(error) || !Passwords::limitsValid(config.password, error))
        return fail(error);
    auto database = openDatabase(url, config.databaseConnections, true, error);
    // A database URL can carry a password, so messages show it through redactDatabaseUrl; the
    // startup line below does the same.
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Pages pages;
    if (!pages.load(error)) return fail(error);

    // Zero in hashSlots, hashQueue, hashReserved or replaySlots means that the value is worked out
    // here: one slot a hardware thread, a queue as long as the number of request threads, and a
    // quarter of the slots reserved.
    unsigned slots = config.hashSlots ? config.hashSlots : std::thread::hardware_concurrency();
    Store store(*database);
    // Members from before display names had keys get theirs, so that no newcomer copies them.
    int keyed = 0;
    if (!store.fillNameKeys(displayNameKey, keyed, error))
        return fail("display name keys: " + error);
    // Every request thread may wait for a slot, each within its deadline; a quarter of the
    // slots are the game's registrations'.
    unsigned queue = config.hashQueue ? config.hashQueue : static_cast<unsigned>(config.threads);
    // With 8 slots 2 are reserved; with 3 the division gives 0, and max raises it to 1 so that
    // registrations still have a slot of their own.
    unsigned reserved = config.hashReserved ? config.hashReserved : std::max(1u, slots / 4);
    Passwords passwords(config.password, slots, queue, reserved,
                        std::chrono::milliseconds(config.hashWaitMilliseconds));
    // Failing to start the workers is not fatal: the problem is logged and passwords are hashed in
    // this process, under the same slots and queue.
    if (config.hashWorkers) {
        // This program again, single-threaded, hashing on a socket (see HashWorkers.h).
        if (!passwords.startWorkers({"/proc/self/exe", {"hash-worker"}}, error)) {
            std::printf("zavelle-server: %s; hashing in this process\n", error.c_str());
            std::fflush(stdout);
        }
    }
    SmtpMailer mailer(config.smtp);
    // A missing relay does not stop the server either; the line tells the operator which functions
    // are refused until smtp.url is set.
    if (!mailer.configured()) {
        std::printf("zavelle-server: no SMTP relay is set (smtp.url): sign-up, password links "
                    "and sending the game are refused\n");
        std::fflush(stdout);
    }
    App app(config, store, passwords, mailer, pages);
    ReplayWorkers replayers(replayProgram(), replayCaps(config),
                            config.replaySlots ? config.replaySlots
                                               : std::thread::hardware_concurrency());
    // app keeps the address of a local, which holds because run() below returns before serve's
    // locals go.
    app.setReplayer(&replayers);
    HttpServer server(config, app);
    int port = 0;
    // port comes back from bind and is what the startup line prints; address.port would show 0
    // when the system was asked to choose.
    if (!server.bind(address, port, error)) return fail(error);
    // The shift by 10 turns bytes into KiB: 67108864 is shown as 65536.
    std::printf(
        "zavelle-server: listening on %s:%d, database %s, password hash Argon2id "
        "opslimit %llu memlimit %zu KiB, %u at once%s\n",
        address.host.c_str(), port, redactDatabaseUrl(url).c_str(),
        static_cast<unsigned long long>(config.password.opsLimit),
        config.password.memLimitBytes >> 10, slots,
        passwords.workers() ? " in worker processes" : "");
    // Standard output is fully buffered when it is a file or a pipe, so without the flush the line
    // would not show up until much later. The other messages of serve are flushed for the same
    // reason.
    std::fflush(stdout);

    std::atomic<bool> finished{false};
    // Takes the signals with sigwait in an ordinary thread, so it may use printf, open files and
    // call server.stop(), none of which a signal handler could do freely. SIGHUP goes round the
    // loop again; SIGTERM and SIGINT stop the server and end the thread.
    std::thread watcher([&] {
        for (;;) {
            int received = 0;
            sigwait(&signals, &received);
            // Tested before the signal is looked at: the SIGTERM that serve sends itself at the
            // end must neither be logged as a real one nor stop the server again.
            if (finished) return;
            if (received == SIGHUP) {
                std::string problem;
                // Without --log there is no path to open, so SIGHUP just leaves a note. It still
                // has to be taken here, since its default action would end the process.
                if (logPath.empty())
                    std::printf("zavelle-server: SIGHUP: no log file to reopen (--log)\n");
                else if (openLog(logPath, problem))
                    std::printf("zavelle-server: SIGHUP: log reopened\n");
                else
                    std::printf("zavelle-server: SIGHUP: %s; logging on\n", problem.c_str());
                std::fflush(stdout);
                continue;
            }
            std::printf("zavelle-server: signal %d: finishing the requests in flight\n", received);
            std::fflush(stdout);
            // Makes run() return in the main thread, which then goes on to the shutdown below.
            server.stop();
            return;
        }
    });
    bool ok = server.run();
    // Set before the signal is sent, so that the watcher finds it true when it wakes. In the other
    // order it could take the SIGTERM for an operator's.
    finished = true;
    // Wake the watcher if no signal came.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    std::printf("zavelle-server: stopped\n");
    return ok ? 0 : 1;
}

// Adds a member who can sign in without a confirmation mail. Address, name and password are
// checked before the database is opened, so refused input neither migrates nor changes anything.
int addMember(const std::string& email, const std::string& name, const std::string& url,
              const std::string& configPath) {
    ServerConfig config = defaultConfig();
    std::string error;
    if (!configPath.empty() && !loadConfig(configPath, config, error)) return fail(error);
    if (!isValidMailAddress(email) || email.size() > 64)
        return fail("not an e-mail address the game can use (at most 64 characters): " + email);
    // The default name goes through the same checks as a given one, so an address may need --name
    // when the name made from it is not allowed.
    std::string displayName = name.empty() ? defaultDisplayName(email) : name;
    // The key is what keeps a newcomer from copying an existing name, so a name that leaves an
    // empty key is refused.
    if (!isValidDisplayName(displayName) || displayName.find('@') != std::string::npos ||
        hasFormatCharacter(displayName) || displayNameKey(displayName).empty())
        return fail("a display name is 1 to 24 characters, without @ or format characters");
    // Read from standard input, which keeps the password out of the process list and the shell
    // history.
    std::string password;
    std::getline(std::cin, password);
    // getline drops the '\n' but leaves the '\r' of a CRLF line, which would otherwise count as a
    // character of the password.
    while (!password.empty() && (password.back() == '\r' || password.back() == '\n'))
        password.pop_back();
    // Standard input gives the password once, so the same text is passed for both arguments. The
    // result is null when there is no problem, otherwise a code that is turned into a sentence
    // here.
    if (const char* problem = App::passwordProblem(password, password))
        return fail(
            std::string(problem) == "err_password"        ? "the password (standard input) must be 6 to 16 characters the game can type"
            : std::string(problem) == "err_password_weak" ? "the password is too easy to guess (a common word or password, a sequence or a repeat)"
                                                          : "the password is not valid");
    if (!Passwords::initialise(error) || !Passwords::limitsValid(config.password, error))
        return fail(error);
    auto database = openDatabase(url, 1, true, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    // One slot, like the single connection above, is enough for a command that hashes one password
    // and ends.
    Passwords passwords(config.password, 1);
    Member member;
    member.email = email;
    member.displayName = displayName;
    member.confirmed = true;
    member.language = "en";
    member.createdAt = static_cast<std::int64_t>(std::time(nullptr));
    // Stored with the member at once, so that fillNameKeys has no gap to fill for it at the next
    // start of serve.
    member.nameKey = displayNameKey(displayName);
    if (!passwords.hash(password, member.passwordHash)) return fail("the password hash failed");
    Store store(*database);
    std::int64_t id = 0;
    // The address is filed under mailAddressKey, the same function banMember looks it up with; the
    // two have to agree or a ban would not find the member.
    switch (store.addMember(member, mailAddressKey(email), id, error)) {
        case StoreStatus::Ok:
            std::printf("member %lld added: %s, shown as %s\n", static_cast<long long>(id),
                        email.c_str(), displayName.c_str());
            return 0;
        // The store reports the duplicate as part of the insert, so there is no separate look-up
        // beforehand that another process could slip in behind.
        case StoreStatus::Exists:
            return fail(email + " is a member already");
        default:
            return fail(error);
    }
}

// Records the checksum and size of a program file as an accepted build. The file is read first, so
// a wrong path fails before the database is opened.
int acceptBuild(const std::string& file, const std::string& label, const std::string& url) {
    game::ProgramChecksum sum;
    if (!game::programChecksum(file, sum)) return fail("cannot read " + file);
    std::string error;
    auto database = openDatabase(url, 1, true, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Store store(*database);
    bool known = false;
    // Without a label the last part of the path serves: "/builds/game.exe" gives "game.exe". With
    // no slash rfind gives npos, npos + 1 wraps to 0, and the whole text is kept.
    std::string name = label.empty() ? file.substr(file.rfind('/') + 1) : label;
    // A build that is there already is no error: known comes back true, the wording changes, and
    // the exit status is still 0, so the command can be repeated.
    if (!store.acceptBuild(sum.checksum, sum.size, name,
                           static_cast<std::int64_t>(std::time(nullptr)), known, error))
        return fail(error);
    std::printf("%s %s: checksum %u, size %u\n", known ? "already accepted" : "accepted",
                file.c_str(), sum.checksum, sum.size);
    return 0;
}

// Opens the database directly and not through openDatabase, because the number of applied
// migrations is wanted for the message.
int migrate(const std::string& url) {
    std::string error;
    auto database = Database::open(url, 1, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    int applied = 0;
    if (!migrateDatabase(*database, applied, error)) return fail(error);
    std::printf("schema version %d (%d migration%s applied)\n", latestSchemaVersion(), applied,
                applied == 1 ? "" : "s");
    return 0;
}

// Prints one table as a JSON object a line. Rows are written as the store hands them over and are
// not collected first, so when reading fails midway the lines so far are already out and the exit
// status 1 tells that the export is incomplete.
int exportTable(const std::string& url, const std::string& table) {
    if (table != "registrations" && table != "members" && table != "builds")
        return fail("--table must be registrations, members or builds");
    std::string error;
    auto database = openDatabase(url, 1, false, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Store store(*database);
    auto print = [](const nlohmann::json& line) {
        // dump would throw on text that is not valid UTF-8; the replace handler puts U+FFFD in its
        // place, so one odd value does not end the export. An indent of -1 keeps the object on one
        // line.
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    };
    if (table == "members") {
        // No password hashes.
        bool ok = store.exportMembers(
            [&](const Rows& rows, std::size_t row) {
                // Columns are taken by position, so the numbers here have to follow the column
                // order of exportMembers.
                print({{"id", rows.integer(row, 0)},
                       {"email", rows.text(row, 1)},
                       {"name", rows.text(row, 2)},
                       {"confirmed", rows.integer(row, 3)},
                       {"language", rows.text(row, 4)},
                       {"created_at", rows.integer(row, 5)}});
            },
            error);
        // Flushed before a possible fail(), so that the rows come before the error message when
        // both streams go to the same place.
        std::cout.flush();
        return ok ? 0 : fail(error);
    }
    if (table == "builds") {
        bool ok = store.exportBuilds(
            [&](const Rows& rows, std::size_t row) {
                print({{"checksum", rows.integer(row, 0)},
                       {"size", rows.integer(row, 1)},
                       {"label", rows.text(row, 2)},
                       {"accepted_at", rows.integer(row, 3)}});
            },
            error);
        std::cout.flush();
        return ok ? 0 : fail(error);
    }
    // The keys in the order of exportRegistrations' columns, one name a column. Being static, the
    // array can be used in the lambda below without a capture.
    static const char* const names[] = {
        "id", "received_at", "member", "client", "game_id", "score", "verified", "reason", "f1",
        "f2", "f4",          "f5",     "f5b",    "f6",      "f7",    "f8",       "f9",     "fa",
        "fb", "fc",          "fd",     "fe",     "ff",      "fg",    "fh",       "fi"};
    bool ok = store.exportRegistrations(
        [](const Rows& rows, std::size_t row) {
            nlohmann::json line = nlohmann::json::object();
            for (std::size_t c = 0; c < std::size(names); ++c) {
                // The positions of id, received_at, game_id, score and verified, which are printed
                // as numbers; the rest are text. A column put in before verified shifts these
                // positions and the names together.
                bool number = c == 0 || c == 1 || c == 4 || c == 5 || c == 6;
                if (number)
                    line[names[c]] = rows.integer(row, c);
                else
                    line[names[c]] = rows.text(row, c);
            }
            std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << "\n";
        },
        error);
    std::cout.flush();
    return ok ? 0 : fail(error);
}

// Replays a proof in a worker process under the server's caps, so the verdict can be looked into
// without a running server or a database.
int replayFile(const std::string& file, const std::string& configPath) {
    ServerConfig config = defaultConfig();
    std::string error;
    if (!configPath.empty() && !loadConfig(configPath, config, error)) return fail(error);
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file);
    in.seekg(0, std::ios::end);
    auto size = static_cast<std::size_t>(in.tellg());
    nlohmann::json out;
    ReplayRun run;
    // The size is compared before a buffer is allocated. Too large a proof starts no worker, but
    // is still reported as JSON with the reason in run.why.
    if (size > config.maxProofBytes) {
        run.why = "the proof is larger than " + std::to_string(config.maxProofBytes) + " bytes";
    } else {
        in.seekg(0);
        std::vector<std::uint8_t> proof(size);
        in.read(reinterpret_cast<char*>(proof.data()), static_cast<std::streamsize>(size));
        if (!in) return fail("cannot read " + file);
        // One slot is enough, as a single proof is replayed.
        ReplayWorkers workers(replayProgram(), replayCaps(config), 1);
        run = workers.replay(proof);
    }
    // There are three answers: replayed and verified, with the figures; replayed but refused, with
    // the verdict's reason and pass; or not replayed to an end, with run.why and pass 0.
    if (run.outcome == ReplayOutcome::Replayed && run.verdict.verified)
        out = {{"verdict", "verified"},
               {"score", run.verdict.score},
               {"passes", run.verdict.passes},
               {"seed", run.verdict.seed},
               {"bestPass", run.verdict.bestPass},
               {"playTimeMs", run.verdict.playTimeMs},
               {"keyEvents", run.verdict.keyEvents},
               {"maxKeyEventsPerSecond", run.verdict.maxKeyEventsPerSecond},
               {"shows", run.verdict.shows},
               {"days", run.verdict.days}};
    else if (run.outcome == ReplayOutcome::Replayed)
        out = {{"verdict", "refused"}, {"reason", run.verdict.reason}, {"pass", run.verdict.pass}};
    else
        out = {{"verdict", "refused"}, {"reason", run.why}, {"pass", 0}};
    // Whole milliseconds, rounded down: 1999 microseconds give 1.
    out["cpuMs"] = run.cpuMicroseconds / 1000;
    out["peakKiB"] = run.peakKiB;
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    // A refused proof gives status 1, the same as an unreadable file, so a script that must tell
    // them apart has to look for the JSON line.
    return out["verdict"] == "verified" ? 0 : 1;
}

// The reason is tested here although the option is required, because --reason "" satisfies CLI11.
// The reason and the current time go to the store with the id.
int removeScore(std::int64_t id, const std::string& reason, const std::string& url) {
    if (reason.empty()) return fail("--reason must say why");
    std::string error;
    auto database = openDatabase(url, 1, false, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Store store(*database);
    switch (store.removeRegistration(id, reason, static_cast<std::int64_t>(std::time(nullptr)),
                                     error)) {
        case StoreStatus::Ok:
            std::printf("registration %lld taken off the top list: %s\n",
                        static_cast<long long>(id), reason.c_str());
            return 0;
        case StoreStatus::NotFound:
            return fail("no registration " + std::to_string(id));
        default:
            return fail(error);
    }
}

// Unlike removeScore this takes an empty reason. The address is not checked for its form; one that
// matches no member ends in NotFound.
int banMember(const std::string& email, const std::string& reason, const std::string& url) {
    std::string error;
    auto database = openDatabase(url, 1, false, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Store store(*database);
    switch (store.banMember(mailAddressKey(email), reason,
                            static_cast<std::int64_t>(std::time(nullptr)), error)) {
        case StoreStatus::Ok:
            std::printf("member %s banned: off the top list\n", email.c_str());
            return 0;
        case StoreStatus::NotFound:
            return fail("no member " + email);
        default:
            return fail(error);
    }
}

// The list is read completely before the first line is printed, so a database error leaves no
// partial output, unlike in exportTable.
int listFlagged(const std::string& url) {
    std::string error;
    auto database = openDatabase(url, 1, false, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Store store(*database);
    std::vector<FlaggedRegistration> flagged;
    if (!store.flaggedRegistrations(flagged, error)) return fail(error);
    for (const FlaggedRegistration& entry : flagged) {
        const ReplayRecord& r = entry.replay;
        nlohmann::json line = {{"id", entry.id},         {"received_at", entry.receivedAt},
                               {"member", entry.email},  {"score", entry.score},
                               {"flag", r.flag},         {"passes", r.passes},
                               {"playTimeMs", r.playTimeMs}, {"keyEvents", r.keyEvents},
                               {"maxKeyEventsPerSecond", r.keyRate}, {"shows", r.shows},
                               {"days", r.days},         {"seed", r.seed},
                               {"removed", entry.removed}};
        std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    }
    std::cout.flush();
    return 0;
}

int listActions(const std::string& url) {
    std::string error;
    auto database = openDatabase(url, 1, false, error);
    if (!database) return fail(redactDatabaseUrl(url) + ": " + error);
    Store store(*database);
    std::vector<Store::OperatorAction> actions;
    if (!store.operatorActions(actions, error)) return fail(error);
    // Printed after the whole list has been read, as in listFlagged, one object a line with the
    // same replacement of invalid UTF-8.
    for (const auto& action : actions)
        std::cout << nlohmann::json{{"at", action.at},
                                    {"action", action.action},
                                    {"subject", action.subject},
                                    {"reason", action.reason}}
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                  << "\n";
    std::cout.flush();
    return 0;
}

// The hidden subcommand of a replay: replay-worker --parent PID --max-passes N
// --max-proof-bytes N --cpu-ms N, its socket on fd 3.
int replayWorker(int argc, char** argv) {
    // Ten arguments are the program, the subcommand and four option and value pairs. The order is
    // fixed, so this line and the code that starts the worker have to change together; anything
    // else ends with status 2.
    if (argc != 10 || std::string(argv[2]) != "--parent" ||
        std::string(argv[4]) != "--max-passes" || std::string(argv[6]) != "--max-proof-bytes" ||
        std::string(argv[8]) != "--cpu-ms")
        return 2;
    zavelle::replay::ReplayLimits limits;
    limits.maxPasses = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));
    limits.maxProofBytes = static_cast<std::size_t>(std::strtoull(argv[7], nullptr, 10));
    // Descriptor 3 is where the starting process leaves the socket, and the parent's process id
    // comes from the command line.
    return runReplayWorker(3, std::atoi(argv[3]), limits, std::atoi(argv[9]));
}

// The hidden subcommand that serve starts: hash-worker --parent PID, its socket on fd 3.
int hashWorker(int argc, char** argv) {
    // Four arguments: the program, the subcommand, --parent and its value.
    if (argc != 4 || std::string(argv[2]) != "--parent") return 2;
    return runHashWorker(3, std::atoi(argv[3]));
}

}  // namespace

int main(int argc, char** argv) {
    // The two worker subcommands are handled before CLI11 and curl are set up: CLI11 does not know
    // them, so they stay out of the help, and a worker is spared initialising curl.
    if (argc > 1 && std::string(argv[1]) == "hash-worker") return hashWorker(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "replay-worker") return replayWorker(argc, argv);
    // Has to run while the process still has a single thread, before serve starts others.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CLI::App cli{"zavelle-server: the score server, web server and redirect server of the game"};
    // Exactly one subcommand must be given. member, score and build ask the same of their own, so
    // "member" alone is a usage error.
    cli.require_subcommand(1);
    cli.set_version_flag("--version", zavelle::apps::versionLine("zavelle-server"), "print the version and exit");
    // Several subcommands write to the same variables, which works because one of them is parsed
    // in a run. CLI11 keeps references, so the variables have to live until the parse is done.
    std::string database, listen, config, email, name, file, label, reason;
    std::int64_t registrationId = 0;

    auto* serveCommand =
        cli.add_subcommand("serve", "serve HTTP until SIGTERM or SIGINT (SIGHUP reopens --log)");
    serveCommand->add_option("--listen", listen, "HOST:PORT to listen on")->required();
    serveCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")->required();
    serveCommand->add_option("--config", config, "settings file (JSON)");
    std::string logPath;
    serveCommand->add_option(
        "--log", logPath, "write the log to FILE (reopened on SIGHUP) instead of standard output");

    auto* memberCommand = cli.add_subcommand("member", "members");
    memberCommand->require_subcommand(1);
    auto* addCommand = memberCommand->add_subcommand(
        "add", "add a confirmed member; the password is read from standard input");
    addCommand->add_option("EMAIL", email, "the member's e-mail address")->required();
    addCommand->add_option("--name", name,
                           "the name on the top list (default: the address before @)");
    addCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")->required();
    addCommand->add_option("--config", config,
                           "settings file (JSON), for the password hash limits");

    auto* banCommand =
        memberCommand->add_subcommand("ban", "take a member's scores off the top list (logged)");
    banCommand->add_option("EMAIL", email, "the member's e-mail address")->required();
    banCommand->add_option("--reason", reason, "why (kept with the action)");
    banCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")->required();

    auto* scoreCommand = cli.add_subcommand("score", "registered scores");
    scoreCommand->require_subcommand(1);
    auto* removeCommand =
        scoreCommand->add_subcommand("remove", "take a registration off the top list (logged)");
    removeCommand->add_option("ID", registrationId, "the registration's id")->required();
    removeCommand->add_option("--reason", reason, "why (kept with the action)")->required();
    removeCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")
        ->required();
    auto* flaggedCommand = scoreCommand->add_subcommand(
        "flagged", "print the registrations flagged for review, one JSON object a line");
    flaggedCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")
        ->required();

    auto* actionsCommand =
        cli.add_subcommand("actions", "print the operator actions, one JSON object a line");
    actionsCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")
        ->required();

    auto* replayCommand = cli.add_subcommand(
        "replay", "replay a proof in a capped worker and print the verdict as JSON");
    replayCommand->add_option("FILE", file, "the proof file")->required();
    replayCommand->add_option("--config", config, "settings file (JSON), for the caps");

    auto* buildCommand = cli.add_subcommand("build", "official builds of the game");
    buildCommand->require_subcommand(1);
    auto* acceptCommand =
        buildCommand->add_subcommand("accept", "accept the checksum and size of a program file");
    acceptCommand->add_option("FILE", file, "the program file")->required();
    acceptCommand->add_option("--label", label, "a name for the build (default: the file name)");
    acceptCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")
        ->required();

    auto* migrateCommand = cli.add_subcommand("migrate", "bring the database's schema up to date");
    migrateCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")
        ->required();

    // The initial value is the default of --table: CLI11 leaves the variable alone when the option
    // is not given.
    std::string table = "registrations", to;
    auto* exportCommand = cli.add_subcommand(
        "export", "print every registration, member (no password hashes) or build, one JSON "
                  "object a line");
    exportCommand->add_option("--database", database, "sqlite:PATH or postgresql://...")
        ->required();
    exportCommand->add_option("--table", table, "registrations (default), members or builds");

    auto* backupCommand = cli.add_subcommand(
        "backup", "copy a SQLite database while servers use it (PostgreSQL: pg_dump)");
    backupCommand->add_option("--database", database, "sqlite:PATH")->required();
    backupCommand->add_option("--to", to, "the new file")->required();

    // The macro returns from main itself after --help, --version or a usage error, so the code
    // below runs with a subcommand parsed.
    CLI11_PARSE(cli, argc, argv);
    int status = 1;
    // The innermost commands are tested, not member, score or build, since those count as parsed
    // whichever of their subcommands was typed. A new subcommand needs a branch here too; without
    // one the status stays 1.
    if (serveCommand->parsed())
        status = serve(listen, database, config, logPath);
    else if (addCommand->parsed())
        status = addMember(email, name, database, config);
    else if (acceptCommand->parsed())
        status = acceptBuild(file, label, database);
    else if (migrateCommand->parsed())
        status = migrate(database);
    else if (exportCommand->parsed())
        status = exportTable(database, table);
    else if (backupCommand->parsed()) {
        std::string error;
        // Called without openDatabase, so no schema check or migration comes before the copy.
        status = backupDatabase(database, to, error) ? 0 : fail(error);
        if (status == 0) std::printf("backed up to %s\n", to.c_str());
    } else if (banCommand->parsed()) {
        status = banMember(email, reason, database);
    } else if (removeCommand->parsed()) {
        status = removeScore(registrationId, reason, database);
    } else if (flaggedCommand->parsed()) {
        status = listFlagged(database);
    } else if (actionsCommand->parsed()) {
        status = listActions(database);
    } else if (replayCommand->parsed()) {
        status = replayFile(file, config);
    }
    // Comes after the command has returned, and with it serve's locals, the mailer among them, are
    // gone.
    curl_global_cleanup();
    return status;
}
