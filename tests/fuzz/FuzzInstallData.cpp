// Fuzz target: the install-data document, with the bytes as a file that the store sent; every question the
// installation may ask, and the plug-in information written back out.
#include "FuzzSupport.h"

#include "install/InstallData.h"

// Writes the bytes as the install-data file and asks every question an installation may ask, with
// in-range and out-of-range indices. Plug-in information is saved into a second scratch file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzsupport::Require;
    static fuzzsupport::ScratchFile file("installer_data.xml");
    static fuzzsupport::ScratchFile info("vst-plugin-info.xml");
    InstallData document;
    const bool loaded = document.Load(file.Write(data, size));
    Require(loaded != document.GetProduct().empty(), "a loaded document names a product, a failed one none");
    // A failed load must also leave no install or validate section.
    Require(loaded || (!document.HasInstall() && !document.HasValidate()), "a failed load leaves it empty");
    // These results go unchecked: the calls only have to run without a crash or a failed wx check.
    document.GetInstallerFileName();
    document.GetWrapperScript();
    document.IsDiscInstaller();
    document.GetDefaultInstallDirectory();
    const int fixers = document.GetFixerCount();
    Require(fixers >= 0 && (document.HasInstall() || fixers == 0), "fixers only inside install");
    // Goes from -1 up to the fixer count itself, stopping before 8. For example, 3 fixers asks -1,
    // 0, 1, 2 and 3, so both ends are out of range.
    for (int i = -1; i <= fixers && i < 8; ++i)
    {
        // A marker value that shows whether GetFixer wrote the folder out-parameter.
        wxString target = "untouched";
        const wxString url = document.GetFixer(i, &target);
        if (i < 0 || i >= fixers)
            Require(url.empty() && target == "untouched",
                    "an index out of range gives nothing and leaves the folder");
    }
    // Plug-in indices from -1 to 7, whatever number of plug-ins the document holds.
    for (int i = -1; i < 8; ++i)
    {
        document.GetPluginProduct(i);
        document.GetPluginFileName(i);
        Require(document.HasPluginInfo(i) == !document.GetPluginInfo(i).empty(),
                "information and its text agree");
        // -1 must refuse to save. Indices 0 and 1 write into the scratch info file, with only the
        // absence of a crash checked.
        if (i == -1)
            Require(!document.SavePluginInfo(wxString::FromUTF8(info.path), i), "no plug-in at -1");
        else if (i < 2)
            document.SavePluginInfo(wxString::FromUTF8(info.path), i);
    }
    return 0;
}
