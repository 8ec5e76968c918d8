// The threads of a process group as /proc shows them: whether every one is
// asleep, and, compared with an earlier look, whether any has woken since.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

struct ThreadState {
    pid_t process = -1;
    pid_t thread = -1;
    char state = '?';    // of /proc/PID/task/TID/stat: R running, S asleep, T stopped, ...
    long switches = 0;   // its context switches so far: one that woke has more
    std::string name{};  // the process's command name
    bool operator==(const ThreadState&) const = default;
};

// Every thread of every live process in `group`, in the order of their ids.
std::vector<ThreadState> threads_of_group(pid_t group);

// True when there are threads and every one of them is asleep.
bool all_asleep(const std::vector<ThreadState>& threads);

// "name pid/tid state switches" for each thread, for a test's report.
std::string describe(const std::vector<ThreadState>& threads);

}  // namespace testing_support
