// The `sicbo-server` binary (SICBO_SERVER_BINARY) as a child process, for the tests that need
// the real program: its output, and the signals a test sends it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

class ChildServer {
public:
    // `runner`: a program and its arguments that run the server, such as setpriv.
    explicit ChildServer(std::vector<std::string> args, std::vector<std::string> runner = {}) {
        args.insert(args.begin(), SICBO_SERVER_BINARY);
        args.insert(args.begin(), runner.begin(), runner.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) pid_ = -1;
        output_ = fdopen(fds[0], "r");
        // The first line says where it listens, after what it announces of a flag for tests;
        // waiting for it is the only wait there is.
        char line[256];
        while (pid_ > 0 && std::fgets(line, sizeof line, output_) != nullptr) {
            firstLine = line;
            if (!firstLine.starts_with("sicbo-server: --no-owner-check")) break;
            notices += firstLine;
            firstLine.clear();
        }
        std::sscanf(firstLine.c_str(), "listening on http://127.0.0.1:%d/", &port);
    }
    ~ChildServer() {
        if (pid_ > 0) Stop(SIGTERM);
        if (output_ != nullptr) std::fclose(output_);
    }
    int Stop(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    // Sends `signal` and waits `within` for the exit; past it, kills. Says whether it exited in time.
    bool StopWithin(int signal, std::chrono::milliseconds within, int* status) {
        const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        kill(pid_, signal);
        pollfd wait{exited, POLLIN, 0};
        const bool inTime = exited >= 0 && poll(&wait, 1, static_cast<int>(within.count())) == 1;
        if (exited >= 0) close(exited);
        if (!inTime) kill(pid_, SIGKILL);
        waitpid(pid_, status, 0);
        pid_ = -1;
        return inTime;
    }
    // The memory the process holds now, in bytes.
    [[nodiscard]] std::int64_t ResidentBytes() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
        }
        return -1;
    }
    std::string Rest() {
        std::string text;
        char line[256];
        while (std::fgets(line, sizeof line, output_) != nullptr) text += line;
        return text;
    }

    std::string firstLine;
    std::string notices;  // lines before the first
    int port = 0;

    // Sends a signal and leaves the process be: SIGSTOP and SIGCONT freeze and thaw it.
    void Signal(int signal) const { kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

}  // namespace testing_support
