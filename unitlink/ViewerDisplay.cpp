// Which display number the remote viewer opens on a unit, by the unit's software version.
#include "unitlink/ViewerDisplay.h"

#include "unitlink/NadrixCommands.h"
#include "unitlink/VersionOrder.h"

int ViewerDisplayForVersion(const wxString& host, const wxString& version)
{
    wxString known = version;
    if (known.empty())
    {
        NadrixXMLRPC client;
        if (!Nadrix::GetVersionInfo(client, host, &known, nullptr))
            return -1;
    }
    // Units up to 1.7 serve the viewer on display 1, later ones on display 0.
    return CompareVersionText(known, "1.7.99999999") <= 0 ? 1 : 0;
}
