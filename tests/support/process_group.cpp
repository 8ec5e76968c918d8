#include "process_group.h"

#include "child.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace testing_support {

namespace {

// The fields of a stat line after the command name, which may hold anything.
std::vector<std::string> stat_fields(const std::string& stat) {
    std::vector<std::string> fields;
    const auto after_name = stat.rfind(')');
    if (after_name == std::string::npos) return fields;
    std::istringstream rest(stat.substr(after_name + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The value of a "Name:\tvalue" line of a status file, or 0.
long status_value(const std::string& status, const std::string& name) {
    const auto at = status.find("\n" + name + ":");
    return at == std::string::npos ? 0 : std::strtol(status.c_str() + at + name.size() + 2, nullptr, 10);
}

pid_t id_of(const std::filesystem::path& entry) {
    const std::string name = entry.filename().string();
    return name.find_first_not_of("0123456789") == std::string::npos ? static_cast<pid_t>(std::stol(name)) : -1;
}

std::vector<pid_t> ids_in(const std::filesystem::path& folder) {
    std::vector<pid_t> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (const pid_t id = id_of(entry.path()); id > 0) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void add_threads(pid_t process, std::vector<ThreadState>& threads) {
    const std::string folder = "/proc/" + std::to_string(process);
    const std::string name = read_file(folder + "/comm");
    for (const pid_t thread : ids_in(folder + "/task")) {
        const std::string task = folder + "/task/" + std::to_string(thread);
        const auto fields = stat_fields(read_file(task + "/stat"));
        // A thread that has ended meanwhile, or a process only waiting to be reaped, does nothing more.
        if (fields.empty() || fields[0] == "Z" || fields[0] == "X") continue;
        const std::string status = read_file(task + "/status");
        threads.push_back(
            {process, thread, fields[0][0],
             status_value(status, "voluntary_ctxt_switches") + status_value(status, "nonvoluntary_ctxt_switches"),
             name.substr(0, name.find('\n'))});
    }
}

}  // namespace

std::vector<ThreadState> threads_of_group(pid_t group) {
    std::vector<ThreadState> threads;
    for (const pid_t process : ids_in("/proc")) {
        const auto fields = stat_fields(read_file("/proc/" + std::to_string(process) + "/stat"));
        // Field 5 of the line, the third after the name, is the process group.
        if (fields.size() > 2 && fields[2] == std::to_string(group)) add_threads(process, threads);
    }
    return threads;
}

bool all_asleep(const std::vector<ThreadState>& threads) {
    return !threads.empty() &&
           std::all_of(threads.begin(), threads.end(), [](const ThreadState& t) { return t.state == 'S'; });
}

std::string describe(const std::vector<ThreadState>& threads) {
    if (threads.empty()) return "no process in the group";
    std::string text;
    for (const auto& t : threads) {
        if (!text.empty()) text += ", ";
        text += t.name + ' ' + std::to_string(t.process) + '/' + std::to_string(t.thread) + ' ' + t.state + ' ' +
                std::to_string(t.switches);
    }
    return text;
}

}  // namespace testing_support
