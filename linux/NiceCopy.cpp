// The copier on GIO: the share is mounted and found through the copier's own DiskSharing, destinations are
// GFiles (a GVfs FUSE path and an smb:// location alike), every file goes through g_file_copy_async with a
// GCancellable, and every wait runs the GUI's main loop within a bound. Questions, messages, retries and
// stops come in the order of the folder walk, also while a few files of a folder are on their way at once.
#include "linux/NiceCopy.h"

#include "CopyProgressMessages.h"
#include "linux/CopyPlan.h"
#include "linux/DiskSharing.h"
#include "linux/ShownText.h"
#include "web/TransferProgress.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <map>

namespace
{
const wxString CreateFolderCaption = _("Create folder?");
const wxString OverwriteCaption = _("Overwrite files?");
const wxString OverwriteQuestion =
    _("The file or directory already exists on this Nadrix (%s).  Would you like to overwrite it?");
const wxString CreateFolderQuestion =
    _("The directory %s does not exist on this Nadrix (%s).  Would you like to create it?");
const wxString CopyErrorText = _("An error has occurred.  Please ensure that this account has write "
                                 "permission for the specified Nadrix directory.");

constexpr int kAttempts = 3;
// The progress dialog is updated at most once in this interval.
constexpr gint64 kStatusInterval = G_USEC_PER_SEC / 10;
// Bounds of the waits: one call to the share (does a file exist, make a folder, list one, remove files);
// one copy of one file, a minute and then a second for every 64 KiB of the size it had when the copy began,
// the pace of a poor network link, and within that never a minute without a byte copied (so that a share
// that has stopped answering ends a large file's copy as soon as a small one's); and the time GIO gets to
// report the end of an operation that has been cancelled.
constexpr gint64 kShareCallBound = 30 * G_USEC_PER_SEC;
constexpr gint64 kCopyBaseBound = 60 * G_USEC_PER_SEC;
constexpr long long kSlowestBytesPerSecond = 64 * 1024;
constexpr gint64 kStallBound = 60 * G_USEC_PER_SEC;
constexpr gint64 kCancelGrace = 5 * G_USEC_PER_SEC;

using FileRef = std::shared_ptr<GFile>;
using TargetStatus = NiceCopy::TargetStatus;

// The copier's clock, which tests may move on.
gint64 Now()
{
    return g_get_monotonic_time() + NiceCopy::clockAdvance;
}

FileRef Adopt(GFile* file)
{
    return FileRef(file, g_object_unref);
}

FileRef FileFromPath(const std::string& path)
{
    return Adopt(g_file_new_for_path(path.c_str()));
}

std::string PathBytes(const wxString& path)
{
    return std::string(path.fn_str());
}

FileRef Child(const FileRef& folder, const std::string& name)
{
    return name.empty() ? folder : Adopt(g_file_get_child(folder.get(), name.c_str()));
}

wxString DisplayPath(const std::string& bytes)
{
    gchar* text = g_filename_display_name(bytes.c_str());
    const wxString shown = wxString::FromUTF8(text);
    g_free(text);
    return shown;
}

// A folder as a person knows it: below the share's mount point, the share's name followed by the path inside
// the share (never GVfs's own folder names); elsewhere, its own path.
wxString FolderAsShown(const wxString& folder, const wxString& mountPoint, const wxString& shareName)
{
    wxString root = mountPoint;
    wxString path = folder;
    for (wxString* text : {&root, &path})
    {
        while (text->length() > 1 && text->EndsWith("/"))
            text->RemoveLast();
    }
    wxString inside;
    if (root.StartsWith("/") && path == root)
        return shareName;
    if (root.StartsWith("/") && path.StartsWith(root + "/", &inside))
        return shareName + "/" + inside;
    return folder;
}

wxString ParseName(const FileRef& file)
{
    gchar* text = g_file_get_parse_name(file.get());
    const wxString shown = wxString::FromUTF8(text);
    g_free(text);
    return shown;
}

gint64 CopyDeadline(long long size)
{
    return Now() + kCopyBaseBound + std::max(size, 0LL) / kSlowestBytesPerSecond * G_USEC_PER_SEC;
}

// What tells whether a copy changed a target: what it is, its size and when it was last written.
const char* const TargetAttributes =
    G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE
                                   "," G_FILE_ATTRIBUTE_TIME_MODIFIED "," G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC;

TargetStatus StatusOf(GFileInfo* info)
{
    TargetStatus status;
    status.known = true;
    status.exists = true;
    status.regular = g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
    status.size = g_file_info_get_size(info);
    status.modified = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED);
    status.modifiedMicroseconds = g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC);
    return status;
}

// The target as the share shows it now; not known when the share cannot say whether it is there.
TargetStatus QueryTarget(GFile* target, GCancellable* cancellable)
{
    GError* error = nullptr;
    GFileInfo* info =
        g_file_query_info(target, TargetAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
    TargetStatus status;
    if (info)
    {
        status = StatusOf(info);
        g_object_unref(info);
    }
    else
    {
        status.known = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
        g_clear_error(&error);
    }
    return status;
}

// Whether a copy wrote the file that now stands at its target: a file where nothing (or no file) stood, or a
// file whose size or time has changed. Nothing counts as written when the state before is not known.
bool WrittenByCopy(const TargetStatus& before, const TargetStatus& now)
{
    if (!before.known || !now.regular)
        return false;
    return !before.exists || !before.regular || before.size != now.size || before.modified != now.modified ||
           before.modifiedMicroseconds != now.modifiedMicroseconds;
}

bool IsFolder(GFile* file, GCancellable* cancellable)
{
    return g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, cancellable) == G_FILE_TYPE_DIRECTORY;
}

// Makes a folder and its missing parents. The share's own rules decide the permissions.
bool MakeFolderWithParents(GFile* folder, GCancellable* cancellable)
{
    GError* error = nullptr;
    if (g_file_make_directory_with_parents(folder, cancellable, &error))
        return true;
    g_clear_error(&error);
    return IsFolder(folder, cancellable);
}

// Takes away the file at `target` when a copy that failed wrote it. True when that is settled: the file is
// gone, or it is not the copy's (never known to be, so it stays); false when the share could not tell.
bool TakeAwayIfWritten(GFile* target, const TargetStatus& before, GCancellable* cancellable)
{
    const TargetStatus now = QueryTarget(target, cancellable);
    if (!now.known)
        return false;
    if (!WrittenByCopy(before, now))
        return true;
    GError* error = nullptr;
    const bool gone = g_file_delete(target, cancellable, &error) ||
                      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    g_clear_error(&error);
    return gone;
}

// A piece of work for a GIO worker thread: the copier's waits keep the GUI going meanwhile. Everything the
// work touches is its own, since a wait that gives up leaves it to finish alone.
struct OffThreadJob
{
    std::function<void(GCancellable*)> work;
    std::shared_ptr<GCancellable> cancellable;
    bool done = false;
};
using JobRef = std::shared_ptr<OffThreadJob>;

void RunJob(GTask* task, gpointer, gpointer data, GCancellable* cancellable)
{
    (*static_cast<JobRef*>(data))->work(cancellable);
    g_task_return_boolean(task, TRUE);
}

void JobEnded(GObject*, GAsyncResult*, gpointer data)
{
    std::unique_ptr<JobRef> job(static_cast<JobRef*>(data));
    (*job)->done = true;
}

void DeleteJob(gpointer data)
{
    delete static_cast<JobRef*>(data);
}
} // namespace

struct NiceCopy::Operation
{
    // The copier while it still waits for this operation; GIO's callbacks reach it only through here.
    NiceCopy* copier = nullptr;
    FileRef source;
    FileRef target;
    std::shared_ptr<GCancellable> cancellable;
    // After the copy the target's status is read, for the size check of a folder's files.
    bool checkSize = false;
    // The bytes-complete figure last reported by this operation.
    long long lastBytesComplete = 0;
    gint64 deadline = 0;
    // When the copy last moved on (or began), by the copier's clock.
    gint64 lastProgress = 0;
    long long bytesSeen = 0;
    // Given up at its bound: later news from GIO is ignored.
    bool abandoned = false;
    // GIO has finished with it (also after it was given up): it writes no more.
    bool ended = false;

    bool done = false;
    bool failed = false;
    bool cancelled = false;
    int errorCode = 0;
    bool targetIsFile = false;
    long long targetSize = -1;

    // When the wait for it ends: its bound, or a minute after the last byte.
    gint64 Bound() const { return std::min(deadline, lastProgress + kStallBound); }
};

struct NiceCopy::Leftover
{
    FileRef target;
    TargetStatus before;
    // The file as the user knows it, for the message when it stays.
    wxString shown;
    // The copy that wrote it.
    std::shared_ptr<Operation> writer;
};

struct NiceCopy::FolderState
{
    // What the folder held before this copy is known (it was listed, or it has just been made).
    bool known = false;
    // What it held, by folded name. Where two entries fold to one name, which of them a copy meets is not
    // known: that name's status is left unknown.
    std::map<std::string, TargetStatus> entries;
};

namespace
{
using OperationRef = std::shared_ptr<NiceCopy::Operation>;

void CopyProgress(goffset current, goffset total, gpointer data)
{
    NiceCopy::Operation& operation = **static_cast<OperationRef*>(data);
    if (current > operation.bytesSeen)
    {
        operation.bytesSeen = current;
        operation.lastProgress = Now();
    }
    if (operation.copier)
        operation.copier->CopyStatusCallback(operation, current, total);
}

void TargetRead(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<OperationRef> held(static_cast<OperationRef*>(data));
    NiceCopy::Operation& operation = **held;
    GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
    if (operation.abandoned)
    {
        if (info)
            g_object_unref(info);
        return;
    }
    if (info)
    {
        operation.targetIsFile = g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR;
        operation.targetSize = g_file_info_get_size(info);
        g_object_unref(info);
    }
    operation.done = true;
}

void CopyReady(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<OperationRef> held(static_cast<OperationRef*>(data));
    NiceCopy::Operation& operation = **held;
    GError* error = nullptr;
    const bool copied = g_file_copy_finish(G_FILE(source), result, &error);
    operation.ended = true;
    if (operation.abandoned)
    {
        g_clear_error(&error);
        return;
    }
    if (!copied)
    {
        operation.failed = true;
        operation.errorCode = error->code;
        operation.cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
    }
    if (!operation.checkSize)
    {
        operation.done = true;
        return;
    }
    // Read also after an error: a copy that failed late may still have put the whole file there.
    g_file_query_info_async(
        operation.target.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE,
        G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, operation.cancellable.get(), TargetRead, held.release());
}
} // namespace

NiceCopy::MessageFunction NiceCopy::messageBox =
    [](const wxString& message, const wxString& caption, long style)
{ return wxMessageBox(message, caption, style, nullptr); };

std::function<wxString(const wxString&, const wxString&)> NiceCopy::dirSelector =
    [](const wxString& message, const wxString& defaultPath)
{ return wxDirSelector(message, defaultPath, wxDD_DEFAULT_STYLE, wxDefaultPosition, nullptr); };

int NiceCopy::copiesInFlight = 4;

long long NiceCopy::clockAdvance = 0;

NiceCopy::NiceCopy(wxWindow* parent) : parent(parent), diskSharing(new DiskSharing(nullptr)) {}

NiceCopy::~NiceCopy()
{
    // Copy waits for what it starts; only an operation given up at its bound can still be running.
    std::vector<std::shared_ptr<Operation>> known = operations;
    known.push_back(fileOp);
    for (const std::shared_ptr<Operation>& operation : known)
    {
        if (!operation)
            continue;
        operation->copier = nullptr;
        if (!operation->done)
            g_cancellable_cancel(operation->cancellable.get());
    }
}

int NiceCopy::Copy(const NadrixDescription& unit, wxString& from, const wxString& to, bool askReplace,
                   bool overrideTo, bool confirmFolderCreation)
{
    const CopySource source = ReadCopySource(from);
    from = source.path;
    return Copy(unit, source, to, askReplace, overrideTo, confirmFolderCreation);
}

int NiceCopy::Copy(const NadrixDescription& unit, const CopySource& source, const wxString& to,
                   bool askReplace, bool overrideTo, bool confirmFolderCreation)
{
    // The copy is named after the source's last part; a "." or ".." there would name the destination itself
    // or the folder above it on the share: the source is then taken as the folder that the path reaches.
    wxString from = source.path;
    wxString name = !source.name.empty() ? source.name : from.AfterLast('/');
    if (!source.contents && (name == "." || name == ".."))
    {
        const CopySource reached = ReadCopySource(from);
        from = reached.path;
        name = reached.name;
    }
    completed = false;
    incomplete = false;

    diskSharing->MountWithoutOpening(unit);
    wxString mountPoint;
    if (diskSharing->FindMountPoint(mountPoint) != 0)
        return -1;

    // The mount point is a local path (GVfs's FUSE folder, a kernel mount) or, without FUSE, the share's
    // location; the destination is built below it component by component.
    const bool mountIsPath = mountPoint.StartsWith("/");
    FileRef dest =
        mountIsPath ? FileFromPath(PathBytes(mountPoint)) : Adopt(g_file_new_for_uri(mountPoint.utf8_str()));
    const wxString inside = PathInsideShare(to);
    for (const wxString& part : wxSplit(inside, '/', '\0'))
    {
        if (!part.empty())
            dest = Child(dest, std::string(part.utf8_str()));
    }
    // Where the chooser starts, and the destination as messages name it.
    const wxString destPath = mountIsPath ? mountPoint + inside : ParseName(dest);
    wxString destText = unit.GetDriveName() + inside;

    if (overrideTo)
    {
        const wxString chosen = dirSelector("Select destination directory", destPath);
        if (chosen.empty())
        {
            // Closing the chooser is an answer of No.
            UnmountIfMountedHere();
            return 1;
        }
        dest = FileFromPath(PathBytes(chosen));
        destText = FolderAsShown(chosen, mountPoint, unit.GetDriveName());
    }

    const bool contentsMode = source.contents;
    const FileRef target = contentsMode ? dest : Child(dest, PathBytes(name));
    // The unit's announced name, and the destination (which the store names), go into questions so that they
    // cannot read as other text.
    const wxString unitName = VisibleText(unit.name);

    if (askReplace && TargetExists(target) &&
        messageBox(wxString::Format(OverwriteQuestion, unitName), OverwriteCaption, wxYES_NO | wxCENTRE) !=
            wxYES)
    {
        // What the unit holds stays in use.
        completed = true;
        UnmountIfMountedHere();
        return 1;
    }

    // The folder that receives the copy: dest, also in contents mode, where the contents go straight into it.
    if (!FolderExists(dest))
    {
        if (confirmFolderCreation &&
            messageBox(wxString::Format(CreateFolderQuestion, VisibleText(destText), unitName),
                       CreateFolderCaption, wxYES_NO | wxCENTRE) != wxYES)
        {
            UnmountIfMountedHere();
            return 1;
        }
        if (!MakeFolder(dest))
        {
            incomplete = true;
            messageBox("Warning: Unable to create directory " + to, "Message", wxOK | wxCENTRE);
        }
    }

    // The dialog keeps the size the toolkit gives it: a smaller one (240 by 140) would cut off its Cancel
    // button, and GTK does not shrink a dialog below what its contents need anyway.
    progress = new TransferProgress();
    progress->Create(parent, CopyProgressMsgCopying, 0);
    bytesDone = 0;
    bytesTotal = 0;
    lastShown = 0;
    progressChanged = false;
    abort = false;

    struct stat status;
    const bool known = stat(from.fn_str(), &status) == 0;
    isDirectory = known && S_ISDIR(status.st_mode);
    if (isDirectory)
        CopyItem(from, PathBytes(name), dest, destText, contentsMode, source.linksStayIn);
    else if (known ? !S_ISREG(status.st_mode) : LeadsNowhere(PathBytes(from)))
        SkipSpecial(PathBytes(from));
    else
        CopySingleFile(from, target, destText + "/" + name);
    // The last figures, which the status interval may have held back.
    lastShown = 0;
    ShowProgress();
    TakeBackLeftovers();
    completed = !incomplete && !DialogCancelled();

    UnmountIfMountedHere();
    progress->Destroy();
    delete progress;
    progress = nullptr;
    return 0;
}

long long NiceCopy::TreeSize(const wxString& path)
{
    return FolderTreeSize(PathBytes(path));
}

NiceCopy::ProgressLine NiceCopy::Figures(long long done, long long total, bool singleFile)
{
    done = std::max(done, 0LL);
    total = std::max(total, 0LL);
    ProgressLine line;
    long doneDivisor = 1;
    line.doneUnit = TransferProgress::SizeUnit(static_cast<unsigned long>(done), doneDivisor);
    if (singleFile && done > total)
    {
        line.fraction = 0;
        total = done;
        line.totalUnit = line.doneUnit;
        line.total = total / doneDivisor;
    }
    else
    {
        long totalDivisor = 1;
        line.totalUnit = TransferProgress::SizeUnit(static_cast<unsigned long>(total), totalDivisor);
        line.total = total / totalDivisor;
        // An empty file (or a folder of empty files) shows an empty gauge.
        line.fraction =
            total > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(total)) : 0;
    }
    line.done = done / doneDivisor;
    // The gauge stops short of its end: a dialog at its maximum turns into one that waits for a click on
    // Close, which would hold the copy up until someone clicks.
    line.fraction = std::min(line.fraction, 0.999f);
    return line;
}

wxString NiceCopy::PathInsideShare(const wxString& to)
{
    // On the share a backslash separates folders too.
    wxString text = to;
    text.Replace("\\", "/");
    std::vector<wxString> kept;
    bool clean = text == to && (to.empty() || to.StartsWith("/"));
    for (const wxString& part : wxSplit(text, '/', '\0'))
    {
        if (part == "." || part == "..")
            clean = false;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    if (clean)
        return to;
    wxString path;
    for (const wxString& part : kept)
        path += "/" + part;
    return path;
}

void NiceCopy::CopyStatusCallback(Operation& operation, long long bytesComplete, long long totalBytes)
{
    if (isDirectory)
        TreeStatus(operation, bytesComplete);
    else
        FileStatus(bytesComplete, totalBytes);
}

void NiceCopy::FileStatus(long long bytesComplete, long long totalBytes)
{
    bytesTotal = totalBytes;
    bytesDone = bytesComplete;
    progressChanged = true;
}

void NiceCopy::TreeStatus(Operation& operation, long long bytesComplete)
{
    if (bytesComplete < operation.lastBytesComplete)
        operation.lastBytesComplete = 0;
    bytesDone += bytesComplete - operation.lastBytesComplete;
    operation.lastBytesComplete = bytesComplete;
    progressChanged = true;
}

bool NiceCopy::TargetExists(const FileRef& target)
{
    auto exists = std::make_shared<bool>(false);
    RunOffThread([target, exists](GCancellable* cancellable)
                 { *exists = g_file_query_exists(target.get(), cancellable); });
    return *exists;
}

bool NiceCopy::FolderExists(const FileRef& folder)
{
    auto exists = std::make_shared<bool>(false);
    RunOffThread([folder, exists](GCancellable* cancellable)
                 { *exists = IsFolder(folder.get(), cancellable); });
    return *exists;
}

bool NiceCopy::MakeFolder(const FileRef& folder)
{
    auto made = std::make_shared<bool>(false);
    RunOffThread([folder, made](GCancellable* cancellable)
                 { *made = MakeFolderWithParents(folder.get(), cancellable); });
    return *made;
}

std::shared_ptr<NiceCopy::Operation> NiceCopy::StartCopy(const FileRef& source, const FileRef& target,
                                                         long long size, bool checkSize)
{
    auto operation = std::make_shared<Operation>();
    operation->copier = this;
    operation->source = source;
    operation->target = target;
    operation->cancellable = std::shared_ptr<GCancellable>(g_cancellable_new(), g_object_unref);
    operation->checkSize = checkSize;
    operation->deadline = CopyDeadline(size);
    operation->lastProgress = Now();
    // The progress callbacks come before the ready callback, which passes the holder on or frees it.
    auto* held = new OperationRef(operation);
    g_file_copy_async(source.get(), target.get(), G_FILE_COPY_OVERWRITE, G_PRIORITY_DEFAULT,
                      operation->cancellable.get(), CopyProgress, held, CopyReady, held);
    return operation;
}

void NiceCopy::GiveUp(Operation& operation)
{
    g_cancellable_cancel(operation.cancellable.get());
    const gint64 grace = Now() + kCancelGrace;
    WaitFor([&] { return operation.done; }, grace);
    operation.abandoned = true;
    operation.copier = nullptr;
    operation.done = true;
    operation.failed = true;
    operation.cancelled = false;
    operation.errorCode = G_IO_ERROR_TIMED_OUT;
    operation.targetIsFile = false;
    operation.targetSize = -1;
}

void NiceCopy::CopySingleFile(const wxString& source, const FileRef& target, const wxString& targetText)
{
    const std::string path = PathBytes(source);
    struct stat status;
    const long long size = stat(path.c_str(), &status) == 0 ? status.st_size : -1;
    const TargetStatus before = ReadTarget(target);
    fileOp = StartCopy(FileFromPath(path), target, size, false);
    if (!WaitFor([&] { return fileOp->done; }, [&] { return fileOp->Bound(); }))
        GiveUp(*fileOp);
    if (fileOp->failed || abort)
        incomplete = true;
    // A copy that did not end well leaves no half file behind to pass for the whole one. The removal comes
    // before the message, so that while the message is read a share that did not answer may come back for
    // the second try.
    if (fileOp->failed)
        TakeBack({{target, before, targetText, fileOp}});
    // Cancelled: no message.
    if (fileOp->failed && !abort)
        ShowCopyError(fileOp->errorCode);
}

void NiceCopy::SkipSpecial(const std::string& source)
{
    incomplete = true;
    messageBox(wxString::Format("The file \"%s\" was skipped: only regular files and folders are copied",
                                DisplayPath(source)),
               "Message", wxOK | wxCENTRE);
}

void NiceCopy::SkipLinkOut(const std::string& source)
{
    incomplete = true;
    messageBox(wxString::Format("The file \"%s\" was skipped: it is a link to a place outside the folder "
                                "being copied",
                                DisplayPath(source)),
               "Message", wxOK | wxCENTRE);
}

void NiceCopy::TakeBack(std::vector<Leftover> files)
{
    if (files.empty())
        return;
    std::vector<std::pair<FileRef, TargetStatus>> work;
    for (const Leftover& file : files)
        work.emplace_back(file.target, file.before);
    auto settled = std::make_shared<std::vector<char>>(files.size(), 0);
    const bool answered = RunOffThread(
        [work, settled](GCancellable* cancellable)
        {
            for (size_t i = 0; i < work.size(); ++i)
                (*settled)[i] = TakeAwayIfWritten(work[i].first.get(), work[i].second, cancellable);
        });
    // What the share could not tell is tried again before the copy ends.
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (!answered || !(*settled)[i])
            leftovers.push_back(std::move(files[i]));
    }
}

void NiceCopy::TakeBackLeftovers()
{
    if (leftovers.empty())
        return;
    std::vector<Leftover> files;
    files.swap(leftovers);
    // A copy given up at its bound may still be writing its file: it has to end first.
    const gint64 bound = Now() + kShareCallBound;
    WaitFor(
        [&]
        {
            return std::all_of(files.begin(), files.end(),
                               [](const Leftover& file) { return !file.writer || file.writer->ended; });
        },
        bound);
    TakeBack(std::move(files));
    for (const Leftover& file : leftovers)
    {
        messageBox(wxString::Format(
                       "The unfinished file \"%s\" could not be removed from this Nadrix - please delete it",
                       file.shown),
                   "Message", wxOK | wxCENTRE);
    }
    leftovers.clear();
}

NiceCopy::TargetStatus NiceCopy::ReadTarget(const FileRef& target)
{
    auto status = std::make_shared<TargetStatus>();
    if (!RunOffThread([target, status](GCancellable* cancellable)
                      { *status = QueryTarget(target.get(), cancellable); }))
        return TargetStatus();
    return *status;
}

void NiceCopy::CopyItem(const wxString& source, const std::string& name, const FileRef& destinationFolder,
                        const wxString& destinationText, bool contentsMode, const wxString& linksStayIn)
{
    steps = PlanCopy(PathBytes(source), contentsMode, PathBytes(linksStayIn));
    linksBoundary = LinksBoundary(PathBytes(source), PathBytes(linksStayIn));
    // The folder takes the name it was asked for under (a link's own name, say), not its target's.
    if (!contentsMode)
    {
        steps[0].name = name;
        steps[0].foldedName = FoldedName(name);
    }
    // The plan's walk is the one TreeSize takes: its file sizes add up to the tree's, without walking the
    // folder (a disc, maybe) a second time.
    bytesTotal = 0;
    for (const CopyStep& step : steps)
    {
        if (!step.isFolder && !step.special && !step.leadsOut && step.size > 0)
            bytesTotal += step.size;
    }
    targets.assign(steps.size(), nullptr);
    targetsBefore.assign(steps.size(), TargetStatus());
    targetTexts.assign(steps.size(), wxString());
    operations.assign(steps.size(), nullptr);
    folders.clear();
    folders.resize(steps.size());
    for (size_t i = 0; i < steps.size(); ++i)
    {
        if (steps[i].isFolder)
            folders[i].reset(new FolderState());
        const FileRef& into = steps[i].parent < 0 ? destinationFolder : targets[steps[i].parent];
        const wxString& intoText = steps[i].parent < 0 ? destinationText : targetTexts[steps[i].parent];
        targets[i] = Child(into, steps[i].name);
        targetTexts[i] = steps[i].name.empty() ? intoText : intoText + "/" + DisplayPath(steps[i].name);
    }

    size_t head = 0;
    for (; head < steps.size(); ++head)
    {
        abort = false;
        if (steps[head].isFolder)
        {
            PrepareFolder(head);
            if (steps[head].unreadable)
            {
                incomplete = true;
                messageBox(wxString::Format("The folder \"%s\" could not be read - nothing in it was copied",
                                            DisplayPath(steps[head].source)),
                           "Message", wxOK | wxCENTRE);
            }
            continue;
        }
        if (steps[head].special)
        {
            SkipSpecial(steps[head].source);
            continue;
        }
        if (steps[head].leadsOut)
        {
            SkipLinkOut(steps[head].source);
            continue;
        }
        CopyFileStep(head);
        if (abort)
            break;
    }
    // The walk stopped with entries left.
    if (head + 1 < steps.size())
        incomplete = true;
    TakeBackRunAhead(head);
    steps.clear();
    targets.clear();
    targetsBefore.clear();
    targetTexts.clear();
    operations.clear();
    folders.clear();
}

void NiceCopy::PrepareFolder(size_t index)
{
    struct Outcome
    {
        bool existed = false;
        bool made = false;
        bool listed = false;
        std::map<std::string, TargetStatus> entries;
    };
    auto outcome = std::make_shared<Outcome>();
    FolderState& state = *folders[index];
    const FileRef folder = targets[index];
    // A folder that is there already is listed: what it holds may not be taken away by a copy that fails,
    // and its files' new names may run ahead.
    const bool answered = RunOffThread(
        [folder, outcome](GCancellable* cancellable)
        {
            outcome->existed = IsFolder(folder.get(), cancellable);
            if (!outcome->existed)
            {
                outcome->made = MakeFolderWithParents(folder.get(), cancellable);
                return;
            }
            GFileEnumerator* entries = g_file_enumerate_children(
                folder.get(), TargetAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr);
            if (!entries)
                return;
            GError* error = nullptr;
            while (GFileInfo* info = g_file_enumerator_next_file(entries, cancellable, &error))
            {
                const auto placed =
                    outcome->entries.emplace(FoldedName(g_file_info_get_name(info)), StatusOf(info));
                if (!placed.second)
                    placed.first->second = TargetStatus();
                g_object_unref(info);
            }
            outcome->listed = error == nullptr;
            g_clear_error(&error);
            g_object_unref(entries);
        });
    if (!answered)
        outcome = std::make_shared<Outcome>();
    if (!outcome->existed && !outcome->made)
    {
        incomplete = true;
        messageBox("Warning: Unable to create directory " + targetTexts[index], "Message", wxOK | wxCENTRE);
    }
    state.known = outcome->made || outcome->listed;
    state.entries = std::move(outcome->entries);
}

void NiceCopy::CopyFileStep(size_t index)
{
    const CopyStep& step = steps[index];
    const wxString shown = DisplayPath(step.source);
    // What stood at the target before: from its folder's listing, else asked before the first attempt.
    TargetStatus& before = targetsBefore[index];
    const FolderState* folder = folders[step.parent].get();
    if (folder && folder->known && !step.foldedName.empty())
    {
        const auto found = folder->entries.find(step.foldedName);
        if (found == folder->entries.end())
            before.known = true;
        else
            before = found->second;
    }
    if (!before.known && !operations[index])
        before = ReadTarget(targets[index]);
    for (int attempt = 1;; ++attempt)
    {
        if (!operations[index])
        {
            // What the walk found is looked up again: a link that leads out now is skipped as one found then.
            const std::string source = RealPathWithin(step.source, linksBoundary);
            if (source.empty())
            {
                // What an earlier attempt wrote goes; the walk goes on past the entry, as past any skipped
                // one.
                if (attempt > 1)
                    TakeBack({{targets[index], before, targetTexts[index], fileOp}});
                SkipLinkOut(step.source);
                abort = DialogCancelled();
                return;
            }
            operations[index] = StartCopy(FileFromPath(source), targets[index], step.size, true);
        }
        fileOp = operations[index];
        if (!WaitFor(
                [&]
                {
                    RunAhead(index);
                    return fileOp->done;
                },
                [&] { return fileOp->Bound(); }))
            GiveUp(*fileOp);
        if (fileOp->failed)
        {
            ShowCopyError(fileOp->errorCode);
            abort = true;
        }
        else
        {
            abort = DialogCancelled();
        }
        if (fileOp->targetIsFile && fileOp->targetSize == step.size)
            return;
        if (attempt < kAttempts)
        {
            messageBox(
                wxString::Format("The file \"%s\" was not successfully copied - retrying (attempt #%d)",
                                 shown, attempt),
                "Message", wxOK | wxCENTRE);
            operations[index].reset();
            continue;
        }
        abort = true;
        incomplete = true;
        TakeBack({{targets[index], before, targetTexts[index], fileOp}});
        messageBox(
            wxString::Format("The file \"%s\" was not copied successfully - please retry this disc", shown),
            "Message", wxOK | wxCENTRE);
        return;
    }
}

void NiceCopy::RunAhead(size_t head)
{
    if (copiesInFlight <= 1)
        return;
    // Looking no further than this keeps the work that a stop would take back small.
    const size_t horizon = std::min(steps.size(), head + 1 + 4 * size_t(copiesInFlight));
    const bool cancelled = DialogCancelled();
    size_t running = operations[head] && !operations[head]->done ? 1 : 0;
    for (size_t i = head + 1; i < horizon && !steps[i].isFolder; ++i)
    {
        const std::shared_ptr<Operation>& operation = operations[i];
        if (operation)
        {
            // After Cancel the walk ends with the file under way: what ran ahead is stopped at once.
            if (cancelled && !operation->done)
                g_cancellable_cancel(operation->cancellable.get());
            running += operation->done ? 0 : 1;
            continue;
        }
        if (cancelled || running >= size_t(copiesInFlight))
            continue;
        // Only a file that lands on a name of its own, new in its folder, may run ahead: should the walk stop
        // before it, removing it again leaves the folder as it was.
        const CopyStep& step = steps[i];
        const FolderState* folder = folders[step.parent].get();
        if (!step.mayRunAhead || !folder || !folder->known || folder->entries.count(step.foldedName))
            continue;
        const std::string source = RealPathWithin(step.source, linksBoundary);
        if (source.empty())
            continue;
        operations[i] = StartCopy(FileFromPath(source), targets[i], step.size, true);
        ++running;
    }
}

void NiceCopy::TakeBackRunAhead(size_t stop)
{
    std::vector<std::shared_ptr<Operation>> ahead;
    for (size_t i = stop + 1; i < operations.size(); ++i)
    {
        if (!operations[i])
            continue;
        g_cancellable_cancel(operations[i]->cancellable.get());
        ahead.push_back(operations[i]);
    }
    if (ahead.empty())
        return;
    const gint64 grace = Now() + kCancelGrace;
    WaitFor(
        [&]
        {
            return std::all_of(ahead.begin(), ahead.end(),
                               [](const std::shared_ptr<Operation>& operation) { return operation->done; });
        },
        grace);
    // Each of them landed on a name that was new in its folder: whatever file stands there is its own.
    TargetStatus absent;
    absent.known = true;
    std::vector<Leftover> made;
    for (size_t i = stop + 1; i < operations.size(); ++i)
    {
        const std::shared_ptr<Operation>& operation = operations[i];
        if (!operation)
            continue;
        operation->abandoned = !operation->done;
        operation->copier = nullptr;
        made.push_back({operation->target, absent, targetTexts[i], operation});
    }
    TakeBack(std::move(made));
}

bool NiceCopy::WaitFor(const std::function<bool()>& finished, long long deadline)
{
    return WaitFor(finished, [deadline] { return deadline; });
}

bool NiceCopy::WaitFor(const std::function<bool()>& finished, const std::function<long long()>& deadline)
{
    // Without the progress dialog, which holds off input to the other windows while it is shown, the wait
    // does so itself: the windows go on drawing, but nothing can start a second copy meanwhile.
    std::unique_ptr<wxWindowDisabler> disabler;
    if (!progress)
        disabler.reset(new wxWindowDisabler());
    // A tick every status interval, so that the dialog, its Cancel button and the bound are looked at while
    // GIO is silent.
    const guint tick = g_timeout_add(
        kStatusInterval / 1000, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ended = false;
    while (!(ended = finished()) && Now() < deadline())
    {
        // When the main loop cannot be had (it runs on another thread), look again a little later.
        if (!g_main_context_iteration(nullptr, TRUE))
            g_usleep(1000);
        ShowProgress();
    }
    g_source_remove(tick);
    return ended;
}

bool NiceCopy::RunOffThread(const std::function<void(GCancellable*)>& work)
{
    auto job = std::make_shared<OffThreadJob>();
    job->work = work;
    job->cancellable = std::shared_ptr<GCancellable>(g_cancellable_new(), g_object_unref);
    GTask* task = g_task_new(nullptr, job->cancellable.get(), JobEnded, new JobRef(job));
    g_task_set_task_data(task, new JobRef(job), DeleteJob);
    g_task_run_in_thread(task, RunJob);
    g_object_unref(task);
    const gint64 bound = Now() + kShareCallBound;
    if (WaitFor([&] { return job->done; }, bound))
        return true;
    g_cancellable_cancel(job->cancellable.get());
    const gint64 grace = Now() + kCancelGrace;
    return WaitFor([&] { return job->done; }, grace);
}

void NiceCopy::ShowProgress()
{
    if (!progress)
        return;
    const gint64 now = Now();
    if (progressChanged && now - lastShown >= kStatusInterval)
    {
        const ProgressLine line = Figures(bytesDone, bytesTotal, !isDirectory);
        progress->UpdateBytes(line.fraction, line.done, line.total, line.totalUnit, line.doneUnit, "Copied");
        lastShown = now;
        progressChanged = false;
    }
    // A single file's copy stops at once on Cancel; a folder's walk stops after the file under way.
    if (!isDirectory && fileOp && !fileOp->done && !abort && DialogCancelled())
    {
        abort = true;
        g_cancellable_cancel(fileOp->cancellable.get());
        fileOp->deadline = std::min(fileOp->deadline, now + kCancelGrace);
    }
}

bool NiceCopy::DialogCancelled() const
{
    return progress && progress->WasCancelled();
}

void NiceCopy::ShowCopyError(int code)
{
    messageBox(wxString::Format("%s\n\nError code: %d", CopyErrorText, code), "Message", wxOK | wxCENTRE);
}

void NiceCopy::UnmountIfMountedHere()
{
    if (!diskSharing->alreadyMounted)
        diskSharing->Eject();
}
