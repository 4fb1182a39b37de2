// priority.cpp - the nice value of every thread of the process.
#include "priority.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdlib>

namespace velmora {

void raiseallthreads(int nice)
{
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks) {
        (void)::setpriority(PRIO_PROCESS, 0, nice); // no /proc: the caller at least
        return;
    }
    while (const dirent *entry = ::readdir(tasks)) {
        char *end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (tid > 0 && *end == '\0')
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    }
    ::closedir(tasks);
}

} // namespace velmora
