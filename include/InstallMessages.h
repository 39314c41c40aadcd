// Texts of the installation service, shared by the files that show them. Each including file holds its own
// copy of every text, looked up through the translation catalogue while the program starts.
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

// The two "\n" breaks, like those of the next text, split the box's message into lines, and a
// translation keeps its own breaks in its own places.
static const wxString InstallMsgCaption = _("Plantory");
static const wxString InstallMsgWrongDisc =
    _("The wrong disc appears to be in the CD/DVD drive.\nPlease insert the correct disc.");
// The second line tells the person to click OK, so this text fits a box that offers an OK button.
static const wxString InstallMsgNoDisc =
    _("There is no disc in the drive.\nPlease insert the install disc in the CD/DVD drive and click OK.");
// The one %s is filled with a single string, so a translation must keep exactly one %s.
static const wxString InstallMsgFindInstaller = _("Find the installer file for %s");
// Adjacent string literals join into one before _() sees them, so the whole message is a single
// catalogue key; "\n\n" sets the question apart as its own paragraph.
static const wxString InstallMsgQuitWhileSharing =
    _("Nadrix might still be using the CD/DVD drive for an installation.  Quitting now could disrupt the install "
      "process.  It is recommended that the user first stop the installation from the Nadrix Viewer.\n\nAre you "
      "sure you want to force the installation to quit?");
static const wxString InstallMsgValidateNotice =
    _("A Remote Control window will now open so you can validate your plugins on Nadrix.");
static const wxString InstallMsgAlreadyUtilityMode =
    _("Nadrix is already in utility mode. That must finish before you can\nbegin this installation.\n\nWould you "
      "like to open the Remote Control editor window to finish up?");
static const wxString InstallMsgSelectNadrix = _("Please select a Nadrix from the list");
static const wxString InstallMsgUnitCannotAccess =
    _("Nadrix was unable to access this computer. Please check the Help Desk for further troubleshooting.");
// The %s sits inside single quotes, so the name filled in shows quoted in the box.
static const wxString InstallMsgFixerDownloaded =
    _("The fixer file for this plugin '%s' has already been downloaded.\n\nWould you like to download it again?");
static const wxString InstallMsgCheckingNadrix = _("Checking Nadrix...");
static const wxString InstallMsgLoadingPlantory = _("Loading Plantory. Please wait...");
static const wxString InstallMsgWebsiteUnreachable =
    _("The website could not be contacted.  Please check your network cables and try again.");
static const wxString InstallMsgSettingUp = _("Setting up installation...");
// Filled with the host of the store's base URL.
static const wxString InstallMsgDownloadingExtraInfo = _("Downloading extra installer information from %s...");
static const wxString InstallMsgCopyingInstaller = _("Copying installer to Nadrix...");
static const wxString InstallMsgStartingInstaller = _("Starting installer on Nadrix...");
static const wxString InstallMsgStartingValidation = _("Starting validation on Nadrix...");
static const wxString InstallMsgInstallerStarted = _("Installer started");
static const wxString InstallMsgSharingDrive = _("Sharing CD/DVD drive with Nadrix...");
// The %s stands where the file is named, inside quotes, as in the next text.
static const wxString InstallMsgCannotOpenForWriting = _("Could not open file for writing: '%s'");
static const wxString InstallMsgErrorWritingFile = _("There was an error writing to the file: '%s'");
// The error text filled into the %s appears as its own paragraph after a blank line.
static const wxString InstallMsgUnableToRunPlantory = _("Unable to run Plantory on Nadrix.\n\nError: %s");
// Two %s are filled in the order they appear, so a translation must keep that order of its two
// fields.
static const wxString InstallMsgCannotCommunicate = _("Cannot communicate with Nadrix at '%s'.\n\nError: %s");
static const wxString InstallMsgOutOfDate =
    _("The operation has failed because this version of NadrixRemote is out of date. (nadremote-action='%s')");
static const wxString InstallMsgNoNadrixForEditor =
    _("The editor window cannot be opened because no Nadrix has been selected. Please close this window, choose "
      "a Nadrix and try again.");
static const wxString InstallMsgDiscInUse = _("Disc in use...");
static const wxString InstallMsgCheckingDisc = _("Checking disc...");
static const wxString InstallMsgEjecting = _("Ejecting...");
static const wxString InstallMsgReadyForNextDisc = _("Ready for next disc");
static const wxString InstallMsgDiscReady = _("Disc ready; waiting for installer");
// A page path with a fragment after "#", not a sentence; wrapping it in _() lets the catalogue
// name a different page for each language, as with the next text.
static const wxString InstallMsgHelpNetworkBefore105 = _("HTML/help_network.htm#fragment-2");
static const wxString InstallMsgHelpNetwork = _("HTML/help_network.htm#fragment-3");
static const wxString InstallMsgNoData =
    _("No data could be retrieved.  If this problem persists, please contact Belvan Research.");
