#pragma once

// The program's receiver thread ("velmora-recv") seen from outside, by its process id.

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace velmora::test {

inline std::optional<std::filesystem::path> receiverTask(pid_t pid) {
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        if (name == "velmora-recv") return task.path();
    }
    return std::nullopt;
}

// What RealtimeKit does for a thread it grants: round-robin priority 5, as the program
// asks for, reset for children. Needs root.
inline bool makeReceiverRealtime(pid_t pid) {
    const auto task = receiverTask(pid);
    if (!task) return false;
    const sched_param param{5};
    return sched_setscheduler(std::stoi(task->filename()), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

// CPU time (s) the receiver thread has used, user and system.
inline double receiverCpuSeconds(pid_t pid) {
    const auto task = receiverTask(pid);
    if (!task) return -1;
    std::string text;
    std::getline(std::ifstream(*task / "stat"), text);
    // Fields after the command's closing parenthesis; utime and stime are 14th and 15th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace velmora::test
