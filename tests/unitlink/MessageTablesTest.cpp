// The shared message tables: every constant is its English text once the program has started (no locale
// object, so the translation lookup returns its input), and each table holds exactly its texts.
#include "AboutMessages.h"
#include "AppMessages.h"
#include "CopyProgressMessages.h"
#include "InstallMessages.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// The order of this table is part of what is tested: InstallTextsAppearInTheirListedOrder reads
// entries 0, 1, 3, 10 and 26 by index, so inserting or moving an entry shifts those checks.
// EachTableHoldsItsNumberOfDistinctNonEmptyTexts expects exactly 34 entries here.
const std::vector<const wxString*> InstallTable = {
    &InstallMsgCaption,
    &InstallMsgWrongDisc,
    &InstallMsgNoDisc,
    &InstallMsgFindInstaller,
    &InstallMsgQuitWhileSharing,
    &InstallMsgValidateNotice,
    &InstallMsgAlreadyUtilityMode,
    &InstallMsgSelectNadrix,
    &InstallMsgUnitCannotAccess,
    &InstallMsgFixerDownloaded,
    &InstallMsgCheckingNadrix,
    &InstallMsgLoadingPlantory,
    &InstallMsgWebsiteUnreachable,
    &InstallMsgSettingUp,
    &InstallMsgDownloadingExtraInfo,
    &InstallMsgCopyingInstaller,
    &InstallMsgStartingInstaller,
    &InstallMsgStartingValidation,
    &InstallMsgInstallerStarted,
    &InstallMsgSharingDrive,
    &InstallMsgCannotOpenForWriting,
    &InstallMsgErrorWritingFile,
    &InstallMsgUnableToRunPlantory,
    &InstallMsgCannotCommunicate,
    &InstallMsgOutOfDate,
    &InstallMsgNoNadrixForEditor,
    &InstallMsgDiscInUse,
    &InstallMsgCheckingDisc,
    &InstallMsgEjecting,
    &InstallMsgReadyForNextDisc,
    &InstallMsgDiscReady,
    &InstallMsgHelpNetworkBefore105,
    &InstallMsgHelpNetwork,
    &InstallMsgNoData,
};
// These counts are pinned in EachTableHoldsItsNumberOfDistinctNonEmptyTexts: 4 here, 3 for copy
// progress and 2 for about. Adding a constant means extending both the table and its count there.
const std::vector<const wxString*> AppTable = {&AppMsgCaption, &AppMsgDriveNotFound, &AppMsgUnitUnreachable,
                                               &AppMsgQuitQuestion};
const std::vector<const wxString*> CopyProgressTable = {&CopyProgressMsgLine, &CopyProgressMsgCopying,
                                                        &CopyProgressMsgInitializing};
const std::vector<const wxString*> AboutTable = {&AboutMsgNotice, &AboutMsgVersion};

// Converts through utf8_str so that comparisons with UTF-8 literals, and the ordering of std::set,
// work on the same bytes whatever form the wxString keeps internally.
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}
} // namespace

// The set catches duplicates. If two entries point at the same constant, or two constants share
// one text, the set ends smaller than the table. For example, 34 Install entries with one repeated
// text leave 33 in the set, and the last check fails.
TEST(MessageTables, EachTableHoldsItsNumberOfDistinctNonEmptyTexts)
{
    // Each pair is a table and the number of entries it must hold; both checks of the loop use
    // that number.
    const std::vector<std::pair<const std::vector<const wxString*>*, size_t>> tables = {
        {&InstallTable, 34}, {&AppTable, 4}, {&CopyProgressTable, 3}, {&AboutTable, 2}};
    for (const auto& table : tables)
    {
        EXPECT_EQ(table.second, table.first->size());
        std::set<std::string> distinct;
        for (const wxString* text : *table.first)
        {
            // An empty text fails here even when the distinct count still matches.
            EXPECT_FALSE(text->empty());
            distinct.insert(Utf8(*text));
        }
        EXPECT_EQ(table.second, distinct.size()) << "texts of one table differ";
    }
}

// Only a sample of constants is pinned to its exact text. Embedded newlines, doubled spaces and
// format placeholders all have to match byte for byte, because the formatting code relies on them.
TEST(MessageTables, ConstantsAreTheirEnglishTexts)
{
    const std::vector<std::pair<const wxString*, std::string>> cases = {
        {&InstallMsgCaption, "Plantory"},
        {&InstallMsgNoDisc,
         "There is no disc in the drive.\nPlease insert the install disc in the CD/DVD drive and click OK."},
        {&InstallMsgQuitWhileSharing,
         "Nadrix might still be using the CD/DVD drive for an installation.  Quitting now could disrupt the "
         "install process.  It is recommended that the user first stop the installation from the Nadrix "
         "Viewer.\n\nAre you sure you want to force the installation to quit?"},
        {&InstallMsgAlreadyUtilityMode, "Nadrix is already in utility mode. That must finish before you "
                                        "can\nbegin this installation.\n\nWould "
                                        "you like to open the Remote Control editor window to finish up?"},
        {&InstallMsgCannotCommunicate, "Cannot communicate with Nadrix at '%s'.\n\nError: %s"},
        {&InstallMsgOutOfDate, "The operation has failed because this version of NadrixRemote is out of "
                               "date. (nadremote-action='%s')"},
        {&InstallMsgDiscReady, "Disc ready; waiting for installer"},
        {&InstallMsgHelpNetworkBefore105, "HTML/help_network.htm#fragment-2"},
        {&InstallMsgHelpNetwork, "HTML/help_network.htm#fragment-3"},
        {&InstallMsgNoData,
         "No data could be retrieved.  If this problem persists, please contact Belvan Research."},
        {&AppMsgCaption, "Belvan Remote Control"},
        {&AppMsgDriveNotFound,
         "Unable to find the unit's drive.  Please check your connections and try again."},
        {&AppMsgUnitUnreachable,
         "Unable to connect to the unit.  Please check your connections and try again."},
        {&AppMsgQuitQuestion,
         "Closing Belvan Remote Control will close all open windows. Are you sure you want to quit?"},
        {&CopyProgressMsgLine, "%s %ld%s of %ld%s"},
        {&CopyProgressMsgCopying, "Copying..."},
        {&CopyProgressMsgInitializing, "Initializing..."},
        {&AboutMsgVersion, "Version %s.%s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Utf8(*c.first));
}

// Pins positions rather than content alone: index 0 is the caption, 1 the wrong-disc text, 3 the
// find-installer text, 10 the checking text and 26 the disc-in-use text.
TEST(MessageTables, InstallTextsAppearInTheirListedOrder)
{
    EXPECT_EQ("Plantory", Utf8(*InstallTable.front()));
    EXPECT_EQ("The wrong disc appears to be in the CD/DVD drive.\nPlease insert the correct disc.",
              Utf8(*InstallTable[1]));
    EXPECT_EQ("Find the installer file for %s", Utf8(*InstallTable[3]));
    EXPECT_EQ("Checking Nadrix...", Utf8(*InstallTable[10]));
    EXPECT_EQ("Disc in use...", Utf8(*InstallTable[26]));
}

// The placeholder types matter. CopyProgressMsgLine takes string, long, string, long, string, so
// the counts are passed as 12L and 40L to match %ld. Traced: "Copying", 12L, "MB", 40L, "MB" gives
// "Copying 12MB of 40MB".
TEST(MessageTables, PlaceholderTextsFormatAsTheShowingCodeUsesThem)
{
    EXPECT_EQ("Cannot communicate with Nadrix at '10.0.0.2'.\n\nError: NadrixXMLRPC: Open failed",
              Utf8(wxString::Format(InstallMsgCannotCommunicate, "10.0.0.2", "NadrixXMLRPC: Open failed")));
    EXPECT_EQ("Copying 12MB of 40MB",
              Utf8(wxString::Format(CopyProgressMsgLine, "Copying", 12L, "MB", 40L, "MB")));
}
