// The Gestalt stand-in: a fixed system version, replaceable by tests.
#include "linux/Gestalt.h"

namespace
{
int32_t reportedVersion = gestaltDefaultSystemVersion;
int reportedError = 0;
} // namespace

int Gestalt(uint32_t selector, int32_t* response)
{
    // Any other selector fails before a set error is looked at, so a test's error only touches the
    // version query.
    if (selector != gestaltSystemVersion)
        return -5551;
    if (reportedError != 0)
        return reportedError;
    // A null response still returns success.
    if (response)
        *response = reportedVersion;
    return 0;
}

void SetGestaltSystemVersion(int32_t version, int error)
{
    reportedVersion = version;
    reportedError = error;
}

void ResetGestaltSystemVersion()
{
    SetGestaltSystemVersion(gestaltDefaultSystemVersion, 0);
}
