// Reading the unit account from the settings.
#include "linux/SmbAccount.h"

#include "Settings.h"

SmbAccount ReadSmbAccount()
{
    // Opens the settings afresh on each call. A missing key falls back to its built-in default,
    // and nothing is written back.
    std::unique_ptr<wxFileConfig> config = OpenSettings();
    SmbAccount account;
    account.workgroup = config->Read("SmbWorkgroup", "BELVAN");
    account.user = config->Read("SmbUser", "Atrld");
    account.password = config->Read("SmbPassword", "xgvf");
    return account;
}
