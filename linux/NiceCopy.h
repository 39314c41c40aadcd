// The copier: puts a file or a folder from this computer onto a unit's drive share. It mounts the share with
// a drive-sharing object of its own, asks before overwriting and before creating a missing folder, shows the
// transfer progress dialog, copies every regular file with GIO while the GUI goes on (anything else is
// skipped, and so is a link that leads out of the folder being copied), checks each copied file of a folder
// by its size (three attempts), takes away again a file it wrote that did not arrive whole (trying once more
// before it ends when the share did not answer), and unmounts the share again when it mounted it.
#pragma once

#include "NiceCopyInterface.h"
#include "linux/CopyPlan.h"
#include "linux/CopySource.h"

#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DiskSharing;
class TransferProgress;
typedef struct _GFile GFile;
typedef struct _GCancellable GCancellable;

class NiceCopy : public NiceCopyInterface
{
public:
    explicit NiceCopy(wxWindow* parent);
    ~NiceCopy() override;
    NiceCopy(const NiceCopy&) = delete;
    NiceCopy& operator=(const NiceCopy&) = delete;

    // `from` is read as a copy source (see ReadCopySource) and becomes the source's path.
    int Copy(const NadrixDescription& unit, wxString& from, const wxString& to, bool askReplace,
             bool overrideTo, bool confirmFolderCreation) override;
    // Copies exactly `source`: its path, its contents or the folder itself, links below it kept inside the
    // folder it names.
    int Copy(const NadrixDescription& unit, const CopySource& source, const wxString& to, bool askReplace,
             bool overrideTo, bool confirmFolderCreation);
    bool Completed() const override { return completed; }

    // The bytes of every file below a folder (see FolderTreeSize); -1 when it is not a folder.
    static long long TreeSize(const wxString& path);

    // What the progress line shows for a count of bytes done and to do: the gauge's fraction and each figure
    // in its own unit. The single-file form shows an overrun (done beyond the total) as done of done at 0.
    struct ProgressLine
    {
        float fraction;
        long long done;
        wxString doneUnit;
        long long total;
        wxString totalUnit;
    };
    static ProgressLine Figures(long long bytesDone, long long bytesTotal, bool singleFile);

    // A destination folder named by the caller, as a path that stays inside the share: "." components are
    // dropped and ".." takes away the component before it, never reaching above the share's root.
    static wxString PathInsideShare(const wxString& to);

    // How message boxes are shown (text, caption, style) and answered; tests answer them here.
    using MessageFunction = std::function<int(const wxString& message, const wxString& caption, long style)>;
    static MessageFunction messageBox;
    // The destination chooser (message, starting folder); an empty answer means no folder was chosen.
    static std::function<wxString(const wxString& message, const wxString& defaultPath)> dirSelector;
    // How many files of a folder may be on their way at once. The files still finish in the folder's order:
    // a copy that ran ahead of a file that then stops the walk is taken back.
    static int copiesInFlight;
    // Added to the copier's clock (microseconds), which measures the bounds of its waits: tests move it on to
    // reach a bound.
    static long long clockAdvance;

    // One copy of one file, shared with GIO's callbacks, which may come after the copier has stopped waiting.
    struct Operation;

    // What stood at a target before its copy began, so that a copy that fails takes away only what it wrote.
    struct TargetStatus
    {
        // The share answered: the target is there or not.
        bool known = false;
        bool exists = false;
        bool regular = false;
        long long size = -1;
        unsigned long long modified = 0;
        unsigned modifiedMicroseconds = 0;
    };

    void CopyStatusCallback(Operation& operation, long long bytesComplete, long long totalBytes);

private:
    struct Destination;
    struct FolderState;
    struct Leftover;
    using FileRef = std::shared_ptr<GFile>;

    bool TargetExists(const FileRef& target);
    bool FolderExists(const FileRef& folder);
    bool MakeFolder(const FileRef& folder);
    void CopySingleFile(const wxString& source, const FileRef& target, const wxString& targetText);
    void SkipSpecial(const std::string& source);
    void SkipLinkOut(const std::string& source);
    TargetStatus ReadTarget(const FileRef& target);
    // Takes away what failed copies wrote; a file whose fate the share could not tell joins `leftovers`.
    void TakeBack(std::vector<Leftover> files);
    // The second try for `leftovers`, before the copy ends; a message names each file that still stays.
    void TakeBackLeftovers();
    void CopyItem(const wxString& source, const std::string& name, const FileRef& destinationFolder,
                  const wxString& destinationText, bool contentsMode, const wxString& linksStayIn);
    void PrepareFolder(size_t index);
    void CopyFileStep(size_t index);
    void RunAhead(size_t head);
    void TakeBackRunAhead(size_t after);
    std::shared_ptr<Operation> StartCopy(const FileRef& source, const FileRef& target, long long size,
                                         bool checkSize);
    void GiveUp(Operation& operation);
    void FileStatus(long long bytesComplete, long long totalBytes);
    void TreeStatus(Operation& operation, long long bytesComplete);
    bool WaitFor(const std::function<bool()>& finished, long long deadline);
    // The same with a deadline that may move (a copy's, which follows its progress).
    bool WaitFor(const std::function<bool()>& finished, const std::function<long long()>& deadline);
    bool RunOffThread(const std::function<void(GCancellable*)>& work);
    void ShowProgress();
    bool DialogCancelled() const;
    void ShowCopyError(int code);
    void UnmountIfMountedHere();

    std::shared_ptr<Operation> fileOp;
    wxWindow* parent;
    std::unique_ptr<DiskSharing> diskSharing;
    TransferProgress* progress = nullptr;
    long long bytesDone = 0;
    long long bytesTotal = 0;
    bool isDirectory = false;
    bool abort = false;
    // Something of this copy did not arrive whole (or was never made), or the user cancelled it.
    bool incomplete = false;
    bool completed = false;

    // The progress line as last shown, so that the dialog is updated at most once a status interval.
    long long lastShown = 0;
    bool progressChanged = false;
    // The folder copy under way: its steps, the folder that links below it stay in (a real path), the target
    // of each step, and the operations started for them.
    std::vector<CopyStep> steps;
    std::string linksBoundary;
    std::vector<FileRef> targets;
    std::vector<TargetStatus> targetsBefore;
    std::vector<wxString> targetTexts;
    std::vector<std::shared_ptr<Operation>> operations;
    std::vector<std::unique_ptr<FolderState>> folders;
    // Files that failed copies wrote and that could not be taken away yet.
    std::vector<Leftover> leftovers;
};
