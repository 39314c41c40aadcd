// The unit list's question threads alive in this process, as the system counts them (by the name each of
// them bears), for tests and benchmarks that show that their number stays within the list's bound.
#pragma once

#include "unitlink/UnitQuestion.h"

#include <algorithm>
#include <cstddef>
#include <dirent.h>
#include <fstream>
#include <string>

inline size_t QuestionThreads()
{
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (dirent* task = readdir(tasks))
    {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == UnitQuestion::ThreadName;
    }
    closedir(tasks);
    return count;
}

// The most question threads seen alive at once. Looked at from the event loop between its events, where the
// list starts and ends them; Look() returns true, to sit in front of a wait's condition.
struct QuestionThreadWatch
{
    size_t most = 0;
    bool Look()
    {
        most = std::max(most, QuestionThreads());
        return true;
    }
};
