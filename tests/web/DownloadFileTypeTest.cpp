// The store window's file-type rules.
#include <gtest/gtest.h>

#include "web/DownloadFileType.h"
#include "web/LogCapture.h"

namespace
{
// Matching is exact. A charset parameter, upper case or an unlisted type gives an empty extension,
// while several types share one extension (two each for xml, rpm and msi).
TEST(DownloadFileTypeTest, ExtensionForMimeType)
{
    const struct
    {
        const char* type;
        const char* extension;
    } cases[] = {
        {"text/xml", "xml"},
        {"application/xml", "xml"},
        {"application/zip", "zip"},
        {"application/x-zip", ""},
        {"text/xml; charset=utf-8", ""},
        {"TEXT/XML", ""},
        {"application/x-rpm", "rpm"},
        {"application/x-redhat-package-manager", "rpm"},
        {"application/x-ole-storage", "msi"},
        {"text/mspg-legacyinfo", "msi"},
        {"application/octet-stream", ""},
        {"text/html", ""},
        {"xml", ""},
        {"", ""},
    };
    // The lookups are called on one const instance shared by all cases.
    const DownloadFileType types;
    for (const auto& c : cases)
        EXPECT_EQ(types.ExtensionForMimeType(c.type), c.extension) << "content type '" << c.type << "'";
}

TEST(DownloadFileTypeTest, TextExtensionsAreExactAndLowerCase)
{
    const DownloadFileType types;
    // The text check is case-sensitive and takes "html" but not "htm". The installer check below
    // ignores case.
    for (const char* yes : {"xml", "txt", "html", "rtf"})
        EXPECT_TRUE(types.IsTextExtension(yes)) << yes;
    for (const char* no : {"XML", "Txt", "htm", "zip", "", "xml "})
        EXPECT_FALSE(types.IsTextExtension(no)) << no;
}

TEST(DownloadFileTypeTest, InstallerExtensionsIgnoreCase)
{
    const DownloadFileType types;
    for (const char* yes : {"xml", "zip", "rpm", "dll", "msi", "exe", "EXE", "Zip", "XML"})
        EXPECT_TRUE(types.IsInstallerExtension(yes)) << yes;
    for (const char* no : {"html", "htm", "txt", "", "exe.bak", "tar"})
        EXPECT_FALSE(types.IsInstallerExtension(no)) << no;
}
} // namespace
