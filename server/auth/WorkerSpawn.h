#pragma once
// Starts a worker process of the server (the password hashes', a replay's): a program, as a
// rule this one again with a hidden subcommand, with its end of a new socket pair as
// descriptor 3, standard input from /dev/null and no other descriptor of the server (client
// connections, database files), SIGINT and SIGTERM blocked so that a Ctrl-C to the terminal
// leaves the worker to end when the server closes its socket.
#include <sys/types.h>

#include <string>
#include <vector>

namespace zavelle::server {

struct StartedWorker {
    pid_t pid = 0;
    int socket = -1;  // the server's end, close-on-exec
};

// `socketType` is SOCK_STREAM or SOCK_SEQPACKET; `what` names the worker in an error ("hash
// worker"). False with `error` when no socket pair could be made or the program not started;
// nothing is left open then.
bool startWorker(const std::string& path, const std::vector<std::string>& arguments,
                 int socketType, const std::string& what, StartedWorker& out, std::string& error);

}  // namespace zavelle::server
