// The SMB server test, run without a shell and with a bound, so that a server that never answers cannot hold
// the window for ever.
#include "linux/LocalSmbServer.h"

#include "linux/BoundedCommand.h"

namespace
{
const int SmbClientSeconds = 30;
} // namespace

bool LocalSmbServerAnswers()
{
    return RunBoundedCommand({"smbclient", "-L", "127.0.0.1", "-N"}, SmbClientSeconds).code == 0;
}
