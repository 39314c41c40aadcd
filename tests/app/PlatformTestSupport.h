// Helpers shared by the platform-layer tests: running GLib's main context until something happens (with a
// bound, so a test fails instead of hanging), child processes started and stopped by pid, and private
// folders.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <gio/gio.h>
#include <glib.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace platformtest
{

// Runs the default main context until done() holds or seconds have passed; returns done().
inline bool RunUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    gint64 end = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
    while (!done() && g_get_monotonic_time() < end)
    {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return done();
}

// Runs the default main context for a while (to see that nothing more arrives).
inline void RunFor(double seconds)
{
    RunUntil([] { return false; }, seconds);
}

// Unmounts every GVfs mount of a share on `host` (127.0.0.1 unless the test says otherwise), so that each
// test starts and ends with none.
inline void UnmountLoopbackShares(const std::string& host = "127.0.0.1")
{
    const std::string prefix = "smb://" + host + "/";
    GVolumeMonitor* monitor = g_volume_monitor_get();
    RunFor(0.2); // let the monitor hear of recent changes
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    for (GList* item = mounts; item; item = item->next)
    {
        GMount* mount = G_MOUNT(item->data);
        GFile* root = g_mount_get_root(mount);
        char* uri = g_file_get_uri(root);
        if (g_str_has_prefix(uri, prefix.c_str()))
        {
            bool done = false;
            g_mount_unmount_with_operation(
                mount, G_MOUNT_UNMOUNT_FORCE, nullptr, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data)
                {
                    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr);
                    *static_cast<bool*>(data) = true;
                },
                &done);
            RunUntil([&] { return done; }, 20);
        }
        g_free(uri);
        g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    RunFor(0.2);
}

// A child process started from an argument vector and stopped (SIGTERM, then reaped) by its pid.
class ChildProcess
{
public:
    explicit ChildProcess(const std::vector<std::string>& argv)
    {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, args.data(), nullptr,
                           GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                       G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                           nullptr, nullptr, &pid, &error))
        {
            pid = 0;
            g_clear_error(&error);
        }
    }
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid > 0; }
    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        g_spawn_close_pid(pid);
        pid = 0;
    }

private:
    GPid pid = 0;
};

// A fresh folder under /tmp, removed with its contents at the end.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/nadrix-h3-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!path.empty())
        {
            const char* argv[] = {"rm", "-rf", "--", path.c_str(), nullptr};
            g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path; }

private:
    std::string path;
};

// While it lives, the calling thread reads files and folders as any user would: root's power to read and
// search whatever the permissions say (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH) is out of its effective set, so
// that a test running as root meets a folder that may not be read. Threads started meanwhile keep the loss.
class WithoutReadingEverything
{
public:
    WithoutReadingEverything()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(reduced, saved, sizeof(saved));
        for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        active = syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutReadingEverything()
    {
        if (active)
            syscall(SYS_capset, &header, saved);
    }
    WithoutReadingEverything(const WithoutReadingEverything&) = delete;
    WithoutReadingEverything& operator=(const WithoutReadingEverything&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3]{};
    bool active = false;
};

// While this lives, the programs this one starts see a machine without a file manager: the freedesktop data
// and settings folders are empty private ones (no application registered for folders, no MIME database), no
// desktop is named and no web browser either, so xdg-open has no way to open a folder.
class WithoutAFileManager
{
public:
    WithoutAFileManager()
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            Set(name, folder.Path() + "/" + name);
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
              "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"})
            Set(name, nullptr);
    }
    ~WithoutAFileManager()
    {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->hadValue)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    WithoutAFileManager(const WithoutAFileManager&) = delete;
    WithoutAFileManager& operator=(const WithoutAFileManager&) = delete;

private:
    struct Saved
    {
        std::string name;
        bool hadValue;
        std::string value;
    };
    void Set(const char* name, const std::string& value)
    {
        Remember(name);
        g_mkdir_with_parents(value.c_str(), 0700);
        setenv(name, value.c_str(), 1);
    }
    void Set(const char* name, std::nullptr_t)
    {
        Remember(name);
        unsetenv(name);
    }
    void Remember(const char* name)
    {
        const char* value = getenv(name);
        saved.push_back({name, value != nullptr, value ? value : ""});
    }

    TempFolder folder;
    std::vector<Saved> saved;
};

// An SMB server at address (port 445) that takes every connection and never answers: the kernel completes the
// connections, and nothing reads them.
class SilentSmbServer
{
public:
    explicit SilentSmbServer(const char* address)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(445);
        inet_pton(AF_INET, address, &where.sin_addr);
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
                    listen(fd, 16) == 0;
    }
    ~SilentSmbServer()
    {
        if (fd >= 0)
            close(fd);
    }
    SilentSmbServer(const SilentSmbServer&) = delete;
    SilentSmbServer& operator=(const SilentSmbServer&) = delete;
    bool Listening() const { return listening; }

private:
    int fd = -1;
    bool listening = false;
};

// Whether an smbclient that lists the shares of host runs now (on this machine, whoever started it).
inline bool ShareListingRuns(const std::string& host)
{
    const std::string wanted = "--list=" + host;
    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    bool found = false;
    while (dirent* entry = readdir(processes))
    {
        // A process may end while it is read; the stream library would throw then (ESRCH), GLib only fails.
        const std::string path = std::string("/proc/") + entry->d_name + "/cmdline";
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
            continue;
        const std::string arguments(contents, length);
        g_free(contents);
        for (size_t start = 0; start < arguments.size() && !found;)
        {
            const size_t end = arguments.find('\0', start);
            found = arguments.compare(start, end == std::string::npos ? std::string::npos : end - start,
                                      wanted) == 0;
            start = end == std::string::npos ? arguments.size() : end + 1;
        }
        if (found)
            break;
    }
    closedir(processes);
    return found;
}

// A name no other test program uses at the same time.
inline std::string UniqueName(const std::string& base)
{
    return base + " " + std::to_string(getpid());
}

} // namespace platformtest
