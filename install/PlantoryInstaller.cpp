// The installation driver: binding to a unit, opening the viewer through the main window, the page actions,
// the checks at the window's start and close, and the installation sequence with its unit-side commands.
#include "install/PlantoryInstaller.h"

#include "DownloadFolder.h"
#include "InstallMessages.h"
#include "ViewerOpenerInterface.h"
#include "install/InstallData.h"
#include "install/InstallDesktop.h"
#include "install/InstallPlugins.h"
#include "install/PlantoryStore.h"
#include "linux/CopySource.h"
#include "linux/LocalFileName.h"
#include "linux/NiceCopy.h"
#include "linux/ShownText.h"
#include "unitlink/NadrixCommands.h"
#include "web/ActionDocument.h"
#include "web/HTTPFetch.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/uri.h>
#include <wx/weakref.h>

#include <cerrno>
#include <cstring>

namespace
{
// The unit's installation folder, as its drive share names it and as the unit itself names it.
const char* const InstallFolderOnShare = "/My Documents/pl";
const char* const InstallFolderOnUnit = "c:\\My Documents\\pl";
const char* const InstallScript = "plantory.sh";
const char* const DummyInstaller = "c:/My Documents/pl/dummy";
const char* const ShareMountOptions = "guest,sec=none";
const char* const SharedDiscDrive = "x";

// The unit's script takes its paths in single quotes: a value holding one would end the quoting there.
const wxString QuoteRefused =
    _("Plantory cannot pass '%s' to Nadrix: the name holds a single quote ('), which "
      "the installation on Nadrix cannot take. Nothing was sent to Nadrix.");
// A path from the store that would leave the unit's drive (or the disc) through a ".." part.
const wxString PathRefused =
    _("Plantory did not use the path '%s' from the store: it leads out of its folder. Nothing was copied.");
// A source on this computer (not on the disc) is named by the store page: the person decides whether it
// leaves this computer.
const wxString CopyFromComputerQuestion =
    _("The store asks to copy '%s' from this computer to the drive of %s.\n\nDo you want to copy it?");
const wxString CopySourceUnreadable = _("The store asks to copy a file of this computer whose name cannot be "
                                        "shown as it is written: '%s'. Nothing was copied.");
const wxString CopySourceMissing =
    _("The store asks to copy a file of this computer that is not there: '%s'. Nothing was copied.");
const wxString FixerNameRefused =
    _("The fixer file at '%s' has no usable file name. Nothing was downloaded.");
// A file of this computer that a store page names (not one the store window downloaded).
const wxString InstallFromComputerQuestion =
    _("The store asks to install this file from this computer on %s:\n\n%s\n\nDo you want to install it?");
const wxString NamedFileMissing =
    _("The store named a file of this computer that is not there: '%s'. Nothing was installed.");
const wxString NamedFileUnreadable = _(
    "The store named a file of this computer whose name cannot be shown as it is written: '%s'. Nothing was "
    "installed.");

// The text after the last "." of the last path component, lower-cased; empty without a dot.
wxString ExtensionOf(const wxString& file)
{
    const wxString name = file.AfterLast('/');
    return name.Find('.', true) == wxNOT_FOUND ? wxString() : name.AfterLast('.').Lower();
}

bool HasParentPart(const wxString& path)
{
    wxStringTokenizer parts(path, "/\\");
    while (parts.HasMoreTokens())
        if (parts.GetNextToken() == "..")
            return true;
    return false;
}

// True when value can stand inside the script's single quotes; otherwise says why and gives false.
bool FitsQuoting(const wxString& value)
{
    if (!value.Contains("'"))
        return true;
    wxLogError("%s", wxString::Format(QuoteRefused, value));
    return false;
}

bool ShareFolderAccepted(const wxString& path)
{
    if (!HasParentPart(path))
        return true;
    wxLogError("%s", wxString::Format(PathRefused, path));
    return false;
}

int Ask(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    return InstallDesktop::messageBox(message, caption, style, parent);
}
} // namespace

PlantoryInstaller::PlantoryInstaller() : unit(wxString(), wxString(), 0), window(nullptr) {}

PlantoryInstaller::~PlantoryInstaller() = default;

void PlantoryInstaller::SplitDosPath(const wxString& dosPath, wxString* drive, wxString* path)
{
    wxString rest = dosPath;
    wxString letter;
    if (rest.length() >= 2 && rest[1] == ':' && wxIsalpha(rest[0]))
    {
        letter = rest.Left(1);
        rest = rest.Mid(2);
    }
    rest.Replace("\\", "/");
    if (drive)
        *drive = letter;
    if (path)
        *path = rest;
}

void PlantoryInstaller::SetUnit(InstallPlugins* window_, const NadrixDescription& unit_)
{
    window = window_;
    unit = unit_;
    window->SetStatusText(wxString());
}

void PlantoryInstaller::OpenEditorForUnit()
{
    wxWindow* parent = window ? window->GetParent() : nullptr;
    if (!parent)
        return;
    if (ViewerOpenerInterface* mainWindow = dynamic_cast<ViewerOpenerInterface*>(parent))
        mainWindow->OpenViewerFor(unit);
}

bool PlantoryInstaller::HandleActionFile(const wxString& file)
{
    if (ExtensionOf(file) != "xml")
        return false;
    ActionDocument document;
    if (!document.Load(file))
        return false;

    const wxString action = document.GetAction();
    if (action == "nice-copy")
        NiceCopyAction(document);
    else if (action == "open-editor")
    {
        if (!unit.GetHost().empty())
            OpenEditorForUnit();
        else
            Ask(InstallMsgNoNadrixForEditor, InstallMsgCaption, wxOK | wxICON_INFORMATION, window);
    }
    else
        Ask(wxString::Format(InstallMsgOutOfDate, action), InstallMsgCaption, wxOK | wxICON_ERROR, window);
    return true;
}

bool PlantoryInstaller::AcceptFileNamedByPage(const wxString& path, wxString* realPath)
{
    wxString real;
    if (!RealPathOf(path, &real))
    {
        wxLogError("%s", wxString::Format(NamedFileMissing, VisibleText(path)));
        return false;
    }
    // The question must name the file as it is: a name with characters that do not show (a direction
    // override, a line break) could read as another file's.
    if (!ShowsAsWritten(real))
    {
        wxLogError("%s", wxString::Format(NamedFileUnreadable, VisibleText(real)));
        return false;
    }
    if (!opticalHandler.HoldsPath(real))
    {
        const wxString unitName = !unit.name.empty() ? unit.name : unit.GetHost();
        if (Ask(wxString::Format(InstallFromComputerQuestion,
                                 unitName.empty() ? wxString("Nadrix") : VisibleText(unitName), real),
                InstallMsgCaption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, window) != wxYES)
            return false;
    }
    *realPath = real;
    return true;
}

void PlantoryInstaller::NiceCopyAction(const ActionDocument& document)
{
    if (unit.GetHost().empty())
    {
        Ask(InstallMsgSelectNadrix, "Message", wxOK | wxCENTRE, nullptr);
        return;
    }
    const wxString from = document.GetParam("from");
    const bool optical = document.GetParam("optical") == "1";
    const bool overrideTo = document.GetParam("override-to") == "1";
    const bool askReplace = document.GetParam("ask-replace") == "1";
    const bool confirmFolderCreation = document.GetParam("confirmFolderCreation") == "1";
    const bool copyEntireDisc = document.GetParam("copyEntireDisc") == "1";

    // An empty "to" names no folder: the leading "/" below must not turn it into the top of the drive.
    const wxString toParam = document.GetParam("to");
    if (toParam.empty() || from.empty())
        return;
    wxString to;
    SplitDosPath(toParam, nullptr, &to);
    to = "/" + to;

    // The destination lies on the unit's drive, which is mounted here: a ".." would write to this computer.
    // A source on the disc stays on the disc.
    if (!ShareFolderAccepted(to) || (optical && !ShareFolderAccepted(from)))
        return;
    CopyToUnit(unit, to, from, optical, overrideTo, askReplace, confirmFolderCreation, window,
               copyEntireDisc);
}

bool PlantoryInstaller::SourceToCopy(const wxString& text, bool optical, CopySource* source)
{
    if (!RealCopySource(text, source))
    {
        wxLogError("%s", wxString::Format(CopySourceMissing, VisibleText(text)));
        return false;
    }
    // What lies on the disc needs no question, and links below it may lead anywhere on the disc. A link on
    // the disc may also lead off it: what it leads to is a file of this computer, which leaves it only as any
    // other does.
    if (optical)
    {
        source->linksStayIn = opticalHandler.VolumeHolding(source->path);
        if (!source->linksStayIn.empty())
            return true;
    }
    // The question must name the source as it is: a name with characters that do not show (a line break, a
    // direction override) could make the question read as another one; and a folder named "*" would read
    // as the contents of the folder above it.
    const wxString shown = source->Text();
    if (!ShowsAsWritten(shown) || (!source->contents && source->path.AfterLast('/') == "*"))
    {
        wxLogError("%s", wxString::Format(CopySourceUnreadable, VisibleText(shown)));
        return false;
    }
    return Ask(wxString::Format(CopyFromComputerQuestion, shown, VisibleText(unit.name)), InstallMsgCaption,
               wxYES_NO | wxICON_QUESTION, window) == wxYES;
}

void PlantoryInstaller::CopyToUnit(const NadrixDescription& unit_, const wxString& to, const wxString& from,
                                   bool optical, bool overrideTo, bool askReplace, bool confirmFolderCreation,
                                   wxWindow* parent, bool copyEntireDisc)
{
    if (to.empty() || from.empty())
        return;
    wxWeakRef<InstallPlugins> alive(window);
    // The copy waits in the event loop: it works on its own record of the unit.
    const NadrixDescription target = unit_;
    wxString text = from;
    bool discMounted = false;
    if (optical)
    {
        discMounted = opticalHandler.MountDisc();
        text = WaitForDisc(opticalHandler, from, parent);
        if (!InstallPlugins::StillOpen(alive) || text.empty())
            return;
        // The mount point and "/*": the contents of the whole disc.
        if (copyEntireDisc)
            text = text.Left(text.length() - from.length()) + "*";
    }
    // The source is worked out once: what the person may be asked about is what the copier copies.
    CopySource source;
    if (SourceToCopy(text, optical, &source) && InstallPlugins::StillOpen(alive))
    {
        NiceCopy copier(parent);
        copier.Copy(target, source, to, askReplace, overrideTo, confirmFolderCreation);
    }
    if (!alive)
        return;
    if (optical && discMounted)
        opticalHandler.Unmount();
}

wxString PlantoryInstaller::WaitForDisc(OpticalHandlerInterface& handler, const wxString& path,
                                        wxWindow* parent)
{
    wxWeakRef<InstallPlugins> alive(window);
    for (;;)
    {
        const wxString mountPoint = handler.GetMountPointWithSlash();
        const wxString full = mountPoint + path;
        handler.MountDisc();
        wxString message = InstallMsgNoDisc;
        if (wxDirExists(mountPoint))
        {
            if (wxFileExists(full) || wxDirExists(full))
                return full;
            if (handler.IsDiscMounted())
            {
                handler.Unmount();
                handler.Eject();
                message = InstallMsgWrongDisc;
            }
        }
        if (Ask(message, InstallMsgCaption, wxOK | wxCANCEL | wxICON_ERROR, parent) == wxCANCEL ||
            !InstallPlugins::StillOpen(alive))
            return wxString();
    }
}

wxString PlantoryInstaller::CopyInstallerToUnit(const NadrixDescription& unit_, const wxString& file,
                                                wxWindow* parent, bool askReplace, bool confirmFolderCreation)
{
    const NadrixDescription target = unit_;
    // A package folder on the disc may hold links to other places on the disc; anywhere else, links below it
    // stay inside it.
    CopySource source;
    source.path = file;
    wxString real;
    if (RealPathOf(file, &real))
        source.linksStayIn = opticalHandler.VolumeHolding(real);
    NiceCopy copier(parent);
    // The unit is told to run the file only when it arrived whole, or when the user kept the one already
    // there.
    if (copier.Copy(target, source, InstallFolderOnShare, askReplace, false, confirmFolderCreation) < 0 ||
        !copier.Completed())
        return wxString();
    return wxString(InstallFolderOnUnit) + "\\" + wxFileName(file).GetFullName();
}

bool PlantoryInstaller::CheckUtilityMode()
{
    wxWeakRef<InstallPlugins> alive(window);
    const wxString host = unit.GetHost();
    NadrixXMLRPC client;
    bool utility = false;
    const bool asked = Nadrix::IsUtilityMode(client, host, &utility);
    if (!alive)
        return false;
    if (asked)
        return utility;
    wxLogError("%s", wxString::Format(InstallMsgCannotCommunicate, host, client.lastError));
    return false;
}

int PlantoryInstaller::CheckBeforeInstall()
{
    const wxString host = unit.GetHost();
    if (host.empty())
        return 0;
    wxWeakRef<InstallPlugins> alive(window);
    NadrixXMLRPC client;
    bool utility = false;
    const bool asked = Nadrix::IsUtilityMode(client, host, &utility);
    if (!alive)
        return 1;
    if (!asked)
    {
        wxLogError("%s", wxString::Format(InstallMsgCannotCommunicate, host, client.lastError));
        return 1;
    }
    localAddress = client.GetLocalAddress().IPAddress();
    if (!utility)
        return 3;
    window->StartShareTimer(true);
    if (Ask(InstallMsgAlreadyUtilityMode, InstallMsgCaption, wxYES_NO | wxICON_QUESTION, window) == wxYES &&
        InstallPlugins::StillOpen(alive))
        OpenEditorForUnit();
    return 2;
}

bool PlantoryInstaller::CanQuit()
{
    // A window that was never given a unit (the main window found none to hand it) has started nothing: there
    // is no sharing to ask about and nothing to release on a unit.
    if (!window)
    {
        opticalHandler.Disable();
        return true;
    }
    wxWeakRef<InstallPlugins> alive(window);
    if (window->IsShareTimerRunning() &&
        Ask(InstallMsgQuitWhileSharing, InstallMsgCaption, wxYES_NO | wxICON_QUESTION, nullptr) != wxYES)
        return false;
    if (!alive)
        return false;
    if (!window->GetShareAnswered())
    {
        NadrixXMLRPC client;
        bool released = false;
        Nadrix::UnmountShare(client, unit.GetHost(), SharedDiscDrive, &released);
        if (!alive)
            return false;
        opticalHandler.Unmount();
        if (window->GetEjectWhenDone() && opticalHandler.IsDiscMounted())
            opticalHandler.Eject();
    }
    opticalHandler.Disable();
    return true;
}

void PlantoryInstaller::FailInstall()
{
    opticalHandler.Disable();
    opticalHandler.Unmount();
    window->SetStatusText(wxString());
}

void PlantoryInstaller::RunInstall(const wxString& file)
{
    wxWeakRef<InstallPlugins> alive(window);
    window->SetStatusText(InstallMsgSettingUp);
    wxString installer;
    wxString data;
    wxString product;
    bool validateOnly = false;
    bool disc = false;
    bool noInstallerName = false;
    bool started = false;

    // The file's own name goes into the unit's command: refuse it before anything is copied.
    if (file.empty() || !FitsQuoting(wxFileName(file).GetFullName()))
    {
        FailInstall();
        return;
    }

    if (ExtensionOf(file) == "xml")
    {
        InstallData installData;
        if (!installData.Load(file))
        {
            FailInstall();
            return;
        }
        product = installData.GetProduct();
        if (!installData.HasInstall())
        {
            if (!installData.HasValidate())
            {
                FailInstall();
                return;
            }
            validateOnly = true;
        }
        else
        {
            const wxString name = installData.GetInstallerFileName();
            disc = installData.IsDiscInstaller();
            noInstallerName = name.empty();
            if (!name.empty())
            {
                // A disc installer's name is its path on the disc, which it must not leave.
                if (!FitsQuoting(name) || (disc && !ShareFolderAccepted(name)))
                {
                    FailInstall();
                    return;
                }
                installer = ChooseInstallerFile(product, name, disc, window, opticalHandler);
                if (!alive)
                    return;
                if (installer.empty() || !InstallPlugins::StillOpen(alive) ||
                    (!disc && !FitsQuoting(wxFileName(installer).GetFullName())))
                {
                    FailInstall();
                    return;
                }
            }
        }

        window->SetStatusText(wxString::Format(InstallMsgDownloadingExtraInfo, PlantoryStore::StoreHost()));
        for (int i = 0; i < installData.GetFixerCount(); ++i)
        {
            wxString targetDir;
            const wxString url = installData.GetFixer(i, &targetDir);
            if (url.empty())
                continue;
            const bool fetched = DownloadFixer(unit, url, targetDir, window, true);
            if (!alive)
                return;
            if (!fetched || !InstallPlugins::StillOpen(alive))
            {
                FailInstall();
                return;
            }
        }

        window->SetStatusText(InstallMsgCopyingInstaller);
        data = CopyInstallerToUnit(unit, file, window, false, false);
        if (!alive)
            return;
        if (data.empty() || !InstallPlugins::StillOpen(alive))
        {
            FailInstall();
            return;
        }
    }
    else
        installer = file;

    if (validateOnly)
    {
        window->SetStatusText(InstallMsgStartingValidation);
        window->StartShareTimer(false);
        started = StartValidation(unit.GetHost(), data, product, window);
        if (!alive)
            return;
    }
    else
    {
        if (disc && noInstallerName)
        {
            // No installer named on the disc: the disc in the drive is shared as it is, and the script starts
            // with its placeholder installer.
            wxString discRoot = WaitForDisc(opticalHandler, wxString(), window);
            if (!alive)
                return;
            window->SetStatusText(InstallMsgSharingDrive);
            if (discRoot.empty() || !InstallPlugins::StillOpen(alive) ||
                !ShareDiscPath(shareRoot, discRoot, opticalHandler))
            {
                FailInstall();
                return;
            }
        }
        else if (!noInstallerName)
        {
            if (disc)
            {
                window->SetStatusText(InstallMsgSharingDrive);
                if (!ShareDiscPath(shareRoot, installer, opticalHandler) || installer.empty())
                {
                    FailInstall();
                    return;
                }
            }
            else
            {
                window->SetStatusText(InstallMsgCopyingInstaller);
                installer = CopyInstallerToUnit(unit, installer, window, true, true);
                if (!alive)
                    return;
                if (installer.empty() || !InstallPlugins::StillOpen(alive))
                {
                    FailInstall();
                    return;
                }
            }
        }
        window->SetStatusText(InstallMsgStartingInstaller);
        started = StartInstaller(unit, installer, data, disc);
        if (!alive)
            return;
    }

    if (started)
        window->SetStatusText(InstallMsgInstallerStarted);
    else
        FailInstall();
}

wxString PlantoryInstaller::ChooseInstallerFile(const wxString& product, const wxString& installerName,
                                                bool disc, wxWindow* parent, OpticalHandlerInterface& handler)
{
    if (!disc)
    {
        const wxString name = installerName.AfterLast('/');
        const wxString ext = name.Find('.', true) == wxNOT_FOUND ? wxString() : name.AfterLast('.');
        const wxString filter = wxString::Format(_("Installer File (*.%s)|*.%s|All (*.*)|*.*"), ext, ext);
        return InstallDesktop::fileSelector(wxString::Format(InstallMsgFindInstaller, product), wxString(),
                                            installerName, ext, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST,
                                            nullptr);
    }
    wxWeakRef<InstallPlugins> alive(window);
    if (!handler.MountDisc())
    {
        if (WaitForDisc(handler, installerName, parent).empty() || !InstallPlugins::StillOpen(alive))
            return wxString();
    }
    return WaitForDisc(handler, installerName, parent);
}

bool PlantoryInstaller::DownloadFixer(const NadrixDescription& unit_, const wxString& url,
                                      const wxString& targetDir, wxWindow* parent, bool askReplace)
{
    wxWeakRef<InstallPlugins> alive(window);
    const NadrixDescription target = unit_;

    // The file's name comes from the URL: only its last component counts, and it must name a file.
    const wxURI uri(url);
    wxString name;
    if (uri.HasQuery())
    {
        const wxString query = uri.GetQuery();
        name = query.Contains("=") ? query.AfterLast('=') : query;
    }
    else
        name = uri.GetPath().AfterLast('/');
    name = name.AfterLast('/').AfterLast('\\');
    if (name.empty() || name == "." || name == "..")
    {
        wxLogError("%s", wxString::Format(FixerNameRefused, url));
        return false;
    }

    // The program's own download folder, never the shared temporary folder itself.
    const wxString folder = GetDownloadFolder();
    if (folder.empty())
        return false;
    wxString local = folder + "/" + name;

    bool download = true;
    if (wxFileExists(local))
    {
        download = Ask(wxString::Format(InstallMsgFixerDownloaded, name), InstallMsgCaption, wxYES_NO,
                       nullptr) == wxYES;
        if (!InstallPlugins::StillOpen(alive))
            return false;
    }
    if (download)
    {
        HTTPFetch fetch;
        const bool fetched = fetch.Fetch(url, "", "", true);
        if (!fetched || !InstallPlugins::StillOpen(alive))
            return false;
        const wxString saved = fetch.SaveAs(folder, false);
        if (saved.empty())
        {
            wxLogError("%s", wxString::Format(InstallMsgErrorWritingFile, wxString(strerror(errno))));
            return false;
        }
        local = saved;
    }

    wxString targetText = targetDir.empty() ? wxString(InstallFolderOnUnit) : targetDir;
    wxString drive;
    wxString to;
    SplitDosPath(targetText, &drive, &to);
    if (drive != "c")
    {
        wxLogError("%s", wxString::Format(_("Fixers may only be on c:; path '%s'"), to));
        return false;
    }
    if (!to.StartsWith("/"))
        to = "/" + to;
    if (!ShareFolderAccepted(to))
        return false;

    NiceCopy copier(parent);
    wxString from = local;
    const int copied = copier.Copy(target, from, to, askReplace, false, true);
    if (!alive)
        return false;
    if (copied < 0)
    {
        wxLogError("%s",
                   wxString::Format(InstallMsgErrorWritingFile, to + "/" + wxFileName(local).GetFullName()));
        return false;
    }
    // A fixer that did not arrive whole, or whose folder the user chose not to create, fails the step; the
    // copier has shown why.
    return copier.Completed();
}

bool PlantoryInstaller::ShareDiscPath(wxString& shareRoot_, wxString& path, OpticalHandler& handler)
{
    handler.Enable();
    const wxString localPath = path;
    return handler.GetSharePath(shareRoot_, path, localPath, localAddress);
}

bool PlantoryInstaller::StartInstaller(const NadrixDescription& unit_, const wxString& installer,
                                       const wxString& data, bool disc)
{
    wxWeakRef<InstallPlugins> alive(window);
    const NadrixDescription target = unit_;
    if (!FitsQuoting(data) || !FitsQuoting(installer))
        return false;
    if (disc)
    {
        // A failed call leaves no drive, whatever an earlier installation left here.
        discDrive.clear();
        NadrixXMLRPC client;
        const bool mounted = Nadrix::MountShare(client, target, shareRoot, ShareMountOptions,
                                                opticalHandler.GetVolumePath(), &discDrive);
        if (!alive)
            return false;
        if (!mounted)
            discDrive.clear();
        if (discDrive.empty())
        {
            Ask(InstallMsgUnitCannotAccess, "Message", wxOK | wxCENTRE, nullptr);
            return false;
        }
        if (!FitsQuoting(discDrive))
            return false;
    }

    wxString command = InstallScript;
    wxString title;
    if (!data.empty())
        command += wxString::Format(" --data='%s'", data);
    if (installer.empty())
    {
        command += wxString(" \"") + DummyInstaller + "\"";
        title = "Installation in progress";
    }
    else if (installer.length() > 1 && installer[1] == ':')
        command += wxString::Format(" '%s'", installer);
    else if (disc)
        command += wxString::Format(" '%s:\\%s'", discDrive, installer);
    else
        command += wxString::Format(" '%s'", installer);

    NadrixXMLRPC client;
    const bool ran = Nadrix::RunUtility(client, target.GetHost(), command, title);
    if (!alive)
        return false;
    if (!ran)
    {
        wxLogError("%s", wxString::Format(InstallMsgUnableToRunPlantory, client.lastError));
        return false;
    }
    OpenEditorForUnit();
    window->StartShareTimer(disc && !installer.empty());
    return true;
}

bool PlantoryInstaller::StartValidation(const wxString& host, const wxString& data, const wxString& product,
                                        wxWindow* parent)
{
    if (data.empty() || product.empty())
        return false;
    if (!FitsQuoting(data) || !FitsQuoting(product))
        return false;
    wxWeakRef<InstallPlugins> alive(window);
    NadrixXMLRPC client;
    const bool ran =
        Nadrix::RunUtility(client, host, wxString::Format("%s --data='%s'", InstallScript, data), product);
    if (!alive)
        return false;
    if (!ran)
    {
        wxLogError("%s", wxString::Format(InstallMsgUnableToRunPlantory, client.lastError));
        return false;
    }
    if (Ask(InstallMsgValidateNotice, InstallMsgCaption, wxOK | wxCANCEL | wxICON_INFORMATION, parent) ==
            wxOK &&
        InstallPlugins::StillOpen(alive))
        OpenEditorForUnit();
    return true;
}
