// A worker of the server starts with its socket as descriptor 3, standard input from
// /dev/null, nothing else of the server's and SIGINT and SIGTERM blocked; a start that fails
// says why and leaves nothing open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "auth/WorkerSpawn.h"

namespace zavelle::server {
namespace {

std::size_t openDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

TEST(WorkerSpawnTest, TheWorkerGetsItsSocketAndNothingElse) {
    // A descriptor of the server's that must not go along.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    // The worker writes to its descriptor 3: its open descriptors, what 0 and 3 are, and
    // its blocked signals (a shell would clear those: Python keeps them).
    const std::string script =
        "import os\n"
        "def is_open(fd):\n"
        "    try:\n"
        "        os.fstat(fd)\n"
        "        return True\n"
        "    except OSError:\n"
        "        return False\n"
        "fds = [str(fd) for fd in range(1024) if is_open(fd)]\n"
        "text = ' '.join(fds) + '\\n' + os.readlink('/proc/self/fd/0') + '\\n'\n"
        "text += os.readlink('/proc/self/fd/3').split(':')[0] + '\\n'\n"
        "text += [l for l in open('/proc/self/status') if l.startswith('SigBlk:')][0]\n"
        "os.write(3, text.encode())\n";
    StartedWorker worker;
    std::string error;
    ASSERT_TRUE(startWorker("/usr/bin/python3", {"-c", script}, SOCK_STREAM, "test worker",
                            worker, error))
        << error;
    ::close(stray);
    EXPECT_GT(worker.pid, 0);
    EXPECT_NE(::fcntl(worker.socket, F_GETFD) & FD_CLOEXEC, 0);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = ::read(worker.socket, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(worker.socket);
    int status = 0;
    ASSERT_EQ(::waitpid(worker.pid, &status, 0), worker.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    std::istringstream lines(out);
    std::string descriptors, input, socket, mask;
    std::getline(lines, descriptors);
    std::getline(lines, input);
    std::getline(lines, socket);
    std::getline(lines, mask);
    EXPECT_EQ(descriptors, "0 1 2 3") << out;
    EXPECT_EQ(input, "/dev/null");
    EXPECT_EQ(socket, "socket");
    ASSERT_EQ(mask.rfind("SigBlk:", 0), 0u) << out;
    const unsigned long long blocked = std::strtoull(mask.c_str() + 7, nullptr, 16);
    EXPECT_EQ(blocked & (1ull << (SIGINT - 1)), 1ull << (SIGINT - 1)) << mask;
    EXPECT_EQ(blocked & (1ull << (SIGTERM - 1)), 1ull << (SIGTERM - 1)) << mask;
}

TEST(WorkerSpawnTest, AStartThatFailsSaysWhyAndLeavesNothingOpen) {
    struct Case {
        const char* program;
        int socketType;
        const char* message;
    } cases[] = {
        {"/no/such/program", SOCK_STREAM,
         "cannot start the test worker /no/such/program: No such file or directory"},
        {"/dev/null", SOCK_SEQPACKET, "cannot start the test worker /dev/null: Permission denied"},
        // No such kind of socket: nothing is started.
        {"/bin/true", 0x7fff, "cannot make a socket pair for a test worker: "},
    };
    for (const Case& c : cases) {
        const std::size_t before = openDescriptors();
        StartedWorker worker;
        std::string error;
        EXPECT_FALSE(startWorker(c.program, {}, c.socketType, "test worker", worker, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(worker.pid, 0);
        EXPECT_EQ(worker.socket, -1);
        EXPECT_EQ(openDescriptors(), before) << c.program;
    }
}

}  // namespace
}  // namespace zavelle::server
