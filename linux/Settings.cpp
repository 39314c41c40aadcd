// Opening the settings file with environment-variable expansion off (wx expands "$NAME" and "${NAME}" in
// every value it reads unless told not to).
#include "Settings.h"

std::unique_ptr<wxFileConfig> OpenSettings()
{
    auto config = std::make_unique<wxFileConfig>("NadrixRemote", "", "", "",
                                                 wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
    config->SetExpandEnvVars(false);
    return config;
}
