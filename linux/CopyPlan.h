// The walk of a local folder that the copier puts onto a unit: every entry in listing order (hidden ones
// too), symbolic links followed, except a link to a folder inside the tree itself (that folder comes under
// its own name) and a link that leads out of the folder its links must stay in (the folder being copied, or
// the disc it lies on), and no folder entered twice, so that links back into the tree end. It gives the
// folder's byte count and the copier's plan, the ordered list of folders to make and files to copy, with what
// cannot be copied marked: a folder that cannot be listed, an entry that is neither a regular file nor a
// folder, and a link that leads out. Local file calls only: no GIO, no windows.
#pragma once

#include <string>
#include <vector>

struct CopyStep
{
    bool isFolder = false;
    // The entry's local path.
    std::string source;
    // The name it gets on the unit; empty for the top folder when its contents go straight into the
    // destination folder.
    std::string name;
    // The folder step whose folder receives this entry; -1 for the top folder.
    long parent = -1;
    // The file's size in bytes; -1 when its status cannot be read.
    long long size = -1;
    // A folder that cannot be listed: nothing in it is copied.
    bool unreadable = false;
    // Neither a regular file nor a folder (a device, a pipe, a socket, or a link to one): reading it could
    // go on for ever or wait for a writer, so it is not copied. So is a link that leads nowhere.
    bool special = false;
    // A link (to a file or a folder) that leads out of the folder the walk's links must stay in: what it
    // leads to was never asked for, so it is not copied.
    bool leadsOut = false;
    // The name on the unit's share, folded as the share compares names (see FoldedName); empty when the name
    // is not plain.
    std::string foldedName;
    // The copier may start this file's copy before the files ahead of it are done: its name is plain and no
    // other entry of its folder folds to the same name (so it cannot land on another entry's file).
    bool mayRunAhead = false;
};

// The steps for copying `folder`: first the folder itself (named after it, or unnamed in contents mode), then
// its entries depth first, each folder before its contents. Links below it may lead anywhere inside
// `linksStayIn` (a folder that holds `folder`; `folder` itself when empty) and nowhere else. Prints "Could
// not open %s" for a folder that cannot be listed (and marks it), and a line for each link to a folder that
// it does not follow because it leads back into the tree.
std::vector<CopyStep> PlanCopy(const std::string& folder, bool contentsMode,
                               const std::string& linksStayIn = "");

// The bytes of every file below `folder`, by the same walk. A link that the walk does not follow adds
// nothing, and neither does an entry whose status cannot be read. -1, with "Does not exist or is not a
// directory" on standard output, when `folder` is not an existing folder.
long long FolderTreeSize(const std::string& folder, const std::string& linksStayIn = "");

// The folder that the links of a walk of `folder` must stay in, as a real path: `linksStayIn` when given,
// else `folder` itself; empty when it cannot be worked out (then no link stays in).
std::string LinksBoundary(const std::string& folder, const std::string& linksStayIn);

// The real path of path (every link and "." or ".." part resolved) when it lies in `boundary` (a real path);
// empty when it does not, or when it cannot be worked out. The copier asks again just before it copies a
// file: what the walk found may have changed since (another disc in the drive).
std::string RealPathWithin(const std::string& path, const std::string& boundary);

// A name as an SMB share compares it (Unicode case folded, canonically composed), or empty when the name is
// not plain for the share: not UTF-8, holding a character that SMB forbids in names, or ending in a dot or a
// blank (the server then gives the file a name of its own).
std::string FoldedName(const std::string& name);

// A symbolic link that leads to nothing: its target is gone, or links lead round in a loop. It holds nothing
// to copy, and a copy of it would only fail.
bool LeadsNowhere(const std::string& path);

// The last component of a path, trailing slashes ignored ("a/b/" gives "b"; "b" gives "b").
std::string LastComponent(const std::string& path);
