// The three file-type tables; every comparison is exact and case-sensitive unless noted.
#include "web/DownloadFileType.h"

bool DownloadFileType::IsTextExtension(const wxString& extension) const
{
    return extension == "xml" || extension == "txt" || extension == "html" || extension == "rtf";
}

bool DownloadFileType::IsInstallerExtension(const wxString& extension) const
{
    // Lowered first, so "EXE" or "Zip" count too; "xml" is both a text and an installer extension.
    const wxString lower = extension.Lower();
    return lower == "xml" || lower == "zip" || lower == "rpm" || lower == "dll" || lower == "msi" ||
           lower == "exe";
}

wxString DownloadFileType::ExtensionForMimeType(const wxString& mimeType) const
{
    // Only the last four characters count: "text/xml" and "application/xml" give "xml", but
    // "application/rss+xml" does not, as it ends in "+xml".
    if (mimeType.Right(4) == "/xml")
        return "xml";
    if (mimeType.Right(4) == "/zip")
        return "zip";
    if (mimeType == "application/x-rpm" || mimeType == "application/x-redhat-package-manager")
        return "rpm";
    if (mimeType == "application/x-ole-storage" || mimeType == "text/mspg-legacyinfo")
        return "msi";
    // Any other type, or one of these in another letter case, gives no extension.
    return "";
}
