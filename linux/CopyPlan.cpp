// The copier's walk of a local folder, with POSIX calls on the path's bytes, so that a name which is not
// valid text (an old disc) is still found and copied.
#include "linux/CopyPlan.h"

#include "linux/LocalFileName.h"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace
{
struct GFreeDeleter
{
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

bool IsLink(const std::string& path)
{
    struct stat own;
    return lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
}

// One walk: the folders it has entered, by device and inode, where the tree really lies, and the folder that
// its links must stay in. A symbolic link to a folder inside the tree is not followed (the folder is copied
// under its own name), and no folder is entered twice, so that a link back into the tree or a second link to
// one folder cannot walk for ever. A link that leads out of the folder its links stay in is not followed at
// all: a link on a disc, or in a folder that a person agreed to send, could otherwise carry any file of this
// computer along.
class Walk
{
public:
    Walk(const std::string& top, const std::string& linksStayIn)
        : root(RealPath(top)), bound(LinksBoundary(top, linksStayIn))
    {
    }

    // The folder the walk starts in.
    void Start(const struct stat& status) { entered.insert({status.st_dev, status.st_ino}); }

    // Whether the entry at path, when it is a link, leads out of the folder the links stay in (a link whose
    // target cannot be worked out is taken as one that does).
    bool LeadsOut(const std::string& path) const
    {
        return IsLink(path) && !IsAtOrBelow(RealPath(path), bound);
    }

    // Whether to go into the folder at path (status followed through links); says why not on standard output.
    bool Enter(const std::string& path, const struct stat& status)
    {
        if (IsLink(path) && IsAtOrBelow(RealPath(path), root))
        {
            std::printf("Skipping %s: a link to a folder inside the folder being copied\n", path.c_str());
            return false;
        }
        if (entered.insert({status.st_dev, status.st_ino}).second)
            return true;
        std::printf("Skipping %s: a link to a folder this copy has reached already\n", path.c_str());
        return false;
    }

    // The entries of a folder in listing order, "." and ".." left out; empty, with "Could not open" on
    // standard output and `listed` false, when the folder cannot be listed (or its listing breaks off).
    static std::vector<std::string> List(const std::string& folder, bool* listed = nullptr)
    {
        std::vector<std::string> names;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
        {
            std::printf("Could not open %s\n", folder.c_str());
            if (listed)
                *listed = false;
            return names;
        }
        errno = 0;
        while (dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
            errno = 0;
        }
        const bool whole = errno == 0;
        closedir(dir);
        if (!whole)
            std::printf("Could not open %s\n", folder.c_str());
        if (listed)
            *listed = whole;
        return names;
    }

    static std::string Child(const std::string& folder, const std::string& name)
    {
        return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
    }

private:
    std::string root;
    std::string bound;
    std::set<std::pair<dev_t, ino_t>> entered;
};

void PlanFolder(Walk& walk, const std::string& folder, long index, std::vector<CopyStep>& steps)
{
    bool listed = true;
    const std::vector<std::string> names = Walk::List(folder, &listed);
    steps[size_t(index)].unreadable = !listed;
    std::map<std::string, int> folded;
    for (const std::string& name : names)
        ++folded[FoldedName(name)];
    for (const std::string& name : names)
    {
        CopyStep step;
        step.source = Walk::Child(folder, name);
        step.name = name;
        step.parent = index;
        step.foldedName = FoldedName(name);
        struct stat status;
        const bool readable = stat(step.source.c_str(), &status) == 0;
        // A link that leads nowhere, or to no regular file or folder, is marked as such whatever its target.
        const bool special =
            readable ? !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) : LeadsNowhere(step.source);
        if (!special && walk.LeadsOut(step.source))
        {
            step.leadsOut = true;
            steps.push_back(step);
            continue;
        }
        if (readable && S_ISDIR(status.st_mode))
        {
            if (!walk.Enter(step.source, status))
                continue;
            step.isFolder = true;
            steps.push_back(step);
            PlanFolder(walk, step.source, long(steps.size()) - 1, steps);
        }
        else
        {
            step.size = readable ? status.st_size : -1;
            step.special = special;
            step.mayRunAhead = !step.special && !step.foldedName.empty() && folded[step.foldedName] == 1;
            steps.push_back(step);
        }
    }
}

long long SizeBelow(Walk& walk, const std::string& folder)
{
    long long total = 0;
    for (const std::string& name : Walk::List(folder))
    {
        const std::string path = Walk::Child(folder, name);
        struct stat status;
        if (stat(path.c_str(), &status) != 0 || walk.LeadsOut(path))
            continue;
        if (S_ISDIR(status.st_mode))
        {
            if (walk.Enter(path, status))
                total += SizeBelow(walk, path);
        }
        else
        {
            total += status.st_size;
        }
    }
    return total;
}
} // namespace

std::vector<CopyStep> PlanCopy(const std::string& folder, bool contentsMode, const std::string& linksStayIn)
{
    Walk walk(folder, linksStayIn);
    std::vector<CopyStep> steps;
    CopyStep top;
    top.isFolder = true;
    top.source = folder;
    top.name = contentsMode ? std::string() : LastComponent(folder);
    top.foldedName = FoldedName(top.name);
    struct stat status;
    if (stat(folder.c_str(), &status) == 0)
        walk.Start(status);
    steps.push_back(top);
    PlanFolder(walk, folder, 0, steps);
    return steps;
}

long long FolderTreeSize(const std::string& folder, const std::string& linksStayIn)
{
    struct stat status;
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
    {
        std::printf("Does not exist or is not a directory\n");
        return -1;
    }
    Walk walk(folder, linksStayIn);
    walk.Start(status);
    return SizeBelow(walk, folder);
}

std::string LinksBoundary(const std::string& folder, const std::string& linksStayIn)
{
    return RealPath(linksStayIn.empty() ? folder : linksStayIn);
}

std::string RealPathWithin(const std::string& path, const std::string& boundary)
{
    const std::string real = RealPath(path);
    return IsAtOrBelow(real, boundary) ? real : std::string();
}

std::string FoldedName(const std::string& name)
{
    if (name.empty() || !g_utf8_validate(name.c_str(), -1, nullptr))
        return std::string();
    for (unsigned char c : name)
    {
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c))
            return std::string();
    }
    if (name.back() == '.' || name.back() == ' ')
        return std::string();
    GText composed(g_utf8_normalize(name.c_str(), -1, G_NORMALIZE_DEFAULT_COMPOSE));
    if (!composed)
        return std::string();
    GText folded(g_utf8_casefold(composed.get(), -1));
    GText recomposed(g_utf8_normalize(folded.get(), -1, G_NORMALIZE_DEFAULT_COMPOSE));
    return recomposed ? std::string(recomposed.get()) : std::string();
}

bool LeadsNowhere(const std::string& path)
{
    struct stat own;
    struct stat target;
    return lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode) && stat(path.c_str(), &target) != 0 &&
           (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
}

std::string LastComponent(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return trimmed;
    return trimmed.substr(slash + 1);
}
