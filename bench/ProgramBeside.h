// The path of a program built beside the running benchmark (in the same folder), for benchmarks that start
// a helper of their own.
#pragma once

#include <string>
#include <unistd.h>

inline std::string ProgramBesideThis(const std::string& name)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return name;
    const std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + name;
}
