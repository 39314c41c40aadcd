// Finding and loading the web module: beside the program in ../lib/nadrixremote (an installation, and the
// build tree, which has the same shape), else where it was installed.
#include "app/WebModule.h"

#include <wx/dynlib.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace
{
NadrixCreateHelpDeskBrowserFunction helpDeskBrowserFactory = nullptr;
NadrixCreateInstallPluginsFunction installPluginsFactory = nullptr;

const char* const kModuleName = "nadrixweb.so";

wxString ModulePath()
{
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.RemoveLastDir();
    beside.AppendDir("lib");
    beside.AppendDir("nadrixremote");
    beside.SetFullName(kModuleName);
    if (beside.FileExists())
        return beside.GetFullPath();
    return wxString(NADRIX_INSTALL_MODULE_DIR) + "/" + kModuleName;
}

wxDynamicLibrary& Module()
{
    // Loaded for the rest of the process and never unloaded, not even at exit: windows made by it may live
    // until the program ends, and the web engine's threads run code of the libraries it brought in.
    static wxDynamicLibrary* module = new wxDynamicLibrary;
    if (!module->IsLoaded())
        module->Load(ModulePath(), wxDL_NOW);
    return *module;
}

// An entry point of the module, or null when the module cannot be loaded.
template <typename Function> Function ModuleFunction(const char* name)
{
    wxDynamicLibrary& module = Module();
    if (!module.IsLoaded())
        return nullptr;
    return reinterpret_cast<Function>(module.GetSymbol(name));
}
} // namespace

NadrixCreateHelpDeskBrowserFunction LoadHelpDeskBrowserFactory()
{
    if (helpDeskBrowserFactory)
        return helpDeskBrowserFactory;
    return ModuleFunction<NadrixCreateHelpDeskBrowserFunction>("NadrixCreateHelpDeskBrowser");
}

NadrixCreateInstallPluginsFunction LoadInstallPluginsFactory()
{
    if (installPluginsFactory)
        return installPluginsFactory;
    return ModuleFunction<NadrixCreateInstallPluginsFunction>("NadrixCreateInstallPlugins");
}

void UseHelpDeskBrowserFactory(NadrixCreateHelpDeskBrowserFunction factory)
{
    helpDeskBrowserFactory = factory;
}

void UseInstallPluginsFactory(NadrixCreateInstallPluginsFunction factory)
{
    installPluginsFactory = factory;
}
