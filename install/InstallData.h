// The install-data document: an XML file that the store sends down to describe one installation (the
// product, the installer to run on the unit with its fixer files, and the plug-ins to validate). It comes
// from the network, so it is read through the reader for network documents.
#pragma once

#include <wx/string.h>

#include <memory>
#include <vector>

class wxXmlDocument;
class wxXmlNode;

class InstallData
{
public:
    InstallData();
    ~InstallData();
    InstallData(const InstallData&) = delete;
    InstallData& operator=(const InstallData&) = delete;

    // True when `file` is a valid install-data document; otherwise logs "Not a valid install data file: "
    // and the path, and leaves the object empty.
    bool Load(const wxString& file);

    bool HasInstall() const;
    bool HasValidate() const;
    wxString GetProduct() const;
    wxString GetInstallerFileName() const;
    wxString GetWrapperScript() const;
    bool IsDiscInstaller() const;
    int GetFixerCount() const;
    // The URL of fixer `index`; `targetDir` (when given) receives its "target-dir" attribute. Out of range:
    // "" and `targetDir` untouched.
    wxString GetFixer(int index, wxString* targetDir) const;
    wxString GetDefaultInstallDirectory() const;
    wxString GetPluginProduct(int index) const;
    wxString GetPluginInfo(int index) const;
    wxString GetPluginFileName(int index) const;
    bool HasPluginInfo(int index) const;
    // Writes plug-in `index`'s whole "vst-plugin-info" element as a document of its own; true without
    // writing when it has none, false when `index` is out of range or the write fails.
    bool SavePluginInfo(const wxString& file, int index) const;

private:
    void Clear();
    bool Parse();
    const wxXmlNode* Plugin(int index) const;

    std::unique_ptr<wxXmlDocument> document;
    wxString product;
    const wxXmlNode* install = nullptr;
    const wxXmlNode* validate = nullptr;
    std::vector<const wxXmlNode*> plugins;
    // The "fixer-file-url" children of "install", found once: the installation asks for each in turn, and a
    // walk per question would make a document of many fixers cost quadratic time.
    std::vector<const wxXmlNode*> fixers;
};
