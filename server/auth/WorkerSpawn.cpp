/*
 * Starts a child program joined to the caller by a socket pair: the argument list, descriptors and
 * signal mask are prepared first, then posix_spawn() applies them in the child, and the parent
 * keeps one end of the pair.
 */
#include "auth/WorkerSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace zavelle::server {

bool startWorker(const std::string& path, const std::vector<std::string>& arguments,
                 int socketType, const std::string& what, StartedWorker& out, std::string& error) {
    int sockets[2];
    if (::socketpair(AF_UNIX, socketType | SOCK_CLOEXEC, 0, sockets) != 0) {
        error = "cannot make a socket pair for a " + what + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> texts{path};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken once texts is complete; adding to it later could move the strings and
    // leave them dangling.
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The dup2 clears close-on-exec on the copy; nothing else of the server's goes along.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
    // The file actions run in the order they were added, so descriptor 3 is in place before
    // everything from 4 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    // Without this flag the mask set above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int status =
        ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sockets[1]);
    if (status != 0) {
        ::close(sockets[0]);
        // posix_spawn() returns its error number, hence status here and not errno.
        error = "cannot start the " + what + " " + path + ": " + std::strerror(status);
        return false;
    }
    out = StartedWorker{pid, sockets[0]};
    return true;
}

}  // namespace zavelle::server
