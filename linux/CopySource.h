// What a copy takes from this computer: a file, a folder, or a folder's contents ("FOLDER/*"), with the
// folder that links below it must stay in. A store page names its source as text; that text is read into
// this one value once, the person is asked about exactly it, and the copier copies exactly it.
#pragma once

#include <wx/string.h>

struct CopySource
{
    // The file or folder.
    wxString path;
    // The name the copy takes in the destination folder: the last part of the source as it was named (a
    // link's own name, not its target's); the last part of `path` when empty.
    wxString name;
    // The folder's contents go straight into the destination folder.
    bool contents = false;
    // The folder that links below a copied folder may lead into, holding `path` (the whole disc, for a copy
    // from a disc); `path` itself when empty.
    wxString linksStayIn;

    // The source as it is written and shown: `path`, followed by "/*" for a folder's contents.
    wxString Text() const;
};

// How a copy reads a source text: slashes at its end do not count, a last part "*" names the contents of the
// folder before it, and a last part "." or ".." names the folder that it reaches (worked out by the text),
// whose name the copy then takes.
CopySource ReadCopySource(const wxString& from);

// The same with the real path: every symbolic link and every "." and ".." part resolved (the copy keeps the
// name it was given). False when nothing is there (also the contents of what is no folder), or when the real
// path is not UTF-8 text.
bool RealCopySource(const wxString& from, CopySource* source);
