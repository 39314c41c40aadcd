// Reading the install-data document. Elements are found among the direct children of their parent, the first
// of a name counting; an element's text is its first child that is a text node or a CDATA section.
#include "install/InstallData.h"

#include "unitlink/XmlReader.h"
#include "unitlink/XmlTree.h"

#include <wx/log.h>
#include <wx/xml/xml.h>

namespace
{
wxString ElementText(const wxXmlNode* element)
{
    if (!element)
        return "";
    for (const wxXmlNode* child = element->GetChildren(); child; child = child->GetNext())
        if (child->GetType() == wxXML_TEXT_NODE || child->GetType() == wxXML_CDATA_SECTION_NODE)
            return child->GetContent();
    return "";
}

wxString ChildText(const wxXmlNode* parent, const char* name)
{
    return ElementText(FirstChildElement(parent, name));
}
} // namespace

InstallData::InstallData() = default;

InstallData::~InstallData() = default;

void InstallData::Clear()
{
    document.reset();
    product.clear();
    install = nullptr;
    validate = nullptr;
    plugins.clear();
    fixers.clear();
}

bool InstallData::Load(const wxString& file)
{
    Clear();
    auto loaded = std::make_unique<wxXmlDocument>();
    // The reader logs nothing: a bad file is reported once, below.
    if (XmlReader::ReadFile(file, *loaded) == XmlReadStatus::Read && loaded->GetRoot())
    {
        document = std::move(loaded);
        product = ChildText(document->GetRoot(), "product");
        if (!product.empty() && Parse())
            return true;
    }
    Clear();
    wxLogError("%s", "Not a valid install data file: " + file);
    return false;
}

bool InstallData::Parse()
{
    const wxXmlNode* root = document->GetRoot();
    if (root->GetName() != "install-data")
        return false;
    install = FirstChildElement(root, "install");
    validate = FirstChildElement(root, "validate");
    plugins = ChildElements(validate, "plugin");
    fixers = ChildElements(install, "fixer-file-url");
    return true;
}

bool InstallData::HasInstall() const
{
    return install != nullptr;
}

bool InstallData::HasValidate() const
{
    return validate != nullptr;
}

wxString InstallData::GetProduct() const
{
    return product;
}

wxString InstallData::GetInstallerFileName() const
{
    return ChildText(install, "installer-file-name");
}

wxString InstallData::GetWrapperScript() const
{
    return ChildText(install, "wrapper-script");
}

bool InstallData::IsDiscInstaller() const
{
    return ChildText(install, "disc-installer") == "1";
}

int InstallData::GetFixerCount() const
{
    return static_cast<int>(fixers.size());
}

wxString InstallData::GetFixer(int index, wxString* targetDir) const
{
    if (index < 0 || index >= GetFixerCount())
        return "";
    const wxXmlNode* fixer = fixers[index];
    if (targetDir)
        *targetDir = fixer->GetAttribute("target-dir", "");
    return ElementText(fixer);
}

wxString InstallData::GetDefaultInstallDirectory() const
{
    return ChildText(validate, "default-install-directory");
}

const wxXmlNode* InstallData::Plugin(int index) const
{
    return index >= 0 && index < static_cast<int>(plugins.size()) ? plugins[index] : nullptr;
}

wxString InstallData::GetPluginProduct(int index) const
{
    return ChildText(Plugin(index), "product");
}

wxString InstallData::GetPluginInfo(int index) const
{
    return ChildText(Plugin(index), "vst-plugin-info");
}

wxString InstallData::GetPluginFileName(int index) const
{
    return ChildText(Plugin(index), "plugin-file-name");
}

bool InstallData::HasPluginInfo(int index) const
{
    return !GetPluginInfo(index).empty();
}

bool InstallData::SavePluginInfo(const wxString& file, int index) const
{
    const wxXmlNode* plugin = Plugin(index);
    if (!plugin)
        return false;
    const wxXmlNode* info = FirstChildElement(plugin, "vst-plugin-info");
    if (!info)
        return true;
    wxXmlDocument out;
    out.SetVersion("1.0");
    out.SetFileEncoding("utf-8");
    // The copy takes the element with its attributes and everything inside it, not its siblings.
    out.SetRoot(new wxXmlNode(*info));
    // Two blanks per nesting level, as the old toolkit wrote for an indentation step of 1: wx 3.2 writes
    // that for a step of 2.
    return out.Save(file, 2);
}
