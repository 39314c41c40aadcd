// Include once in a test program whose libudev must see devices faked by umockdev: before main() runs, the
// program starts itself again under umockdev-wrapper (which preloads the library that shows libudev the test
// bed instead of the machine), unless it already runs there. Listing the tests needs no test bed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
struct StartUnderUmockdev
{
    StartUnderUmockdev()
    {
        const char* preload = getenv("LD_PRELOAD");
        if (preload && strstr(preload, "libumockdev-preload"))
            return;
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find('\0', start);
            if (end == std::string::npos)
                end = text.size();
            arguments.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        std::vector<char*> argv = {const_cast<char*>("umockdev-wrapper")};
        for (std::string& argument : arguments)
        {
            if (argument.rfind("--gtest_list_tests", 0) == 0)
                return;
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execvp("umockdev-wrapper", argv.data());
        fprintf(stderr, "umockdev-wrapper could not be started\n");
        _exit(1);
    }
} startUnderUmockdev;
} // namespace
