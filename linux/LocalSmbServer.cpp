// The SMB server test, run without a shell.
#include "linux/LocalSmbServer.h"

#include <glib.h>

bool LocalSmbServerAnswers()
{
    const char* argv[] = {"smbclient", "-L", "127.0.0.1", "-N", nullptr};
    gint status = -1;
    if (!g_spawn_sync(
            nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, nullptr, nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}
