// Reading a copy's source text, by GLib's path rules and realpath(3).
#include "linux/CopySource.h"

#include "linux/LocalFileName.h"

#include <glib.h>
#include <sys/stat.h>

namespace
{
void DropTrailingSlashes(wxString& path)
{
    while (path.length() > 1 && path.EndsWith("/"))
        path.RemoveLast();
}

// The path with "." and ".." worked out by its text alone (links are not read), as an absolute path.
wxString CanonicalPath(const wxString& path)
{
    gchar* canonical = g_canonicalize_filename(path.fn_str(), nullptr);
    const wxString result(canonical, *wxConvFileName);
    g_free(canonical);
    return result;
}
} // namespace

wxString CopySource::Text() const
{
    if (!contents)
        return path;
    return path.EndsWith("/") ? path + "*" : path + "/*";
}

CopySource ReadCopySource(const wxString& from)
{
    wxString trimmed = from;
    DropTrailingSlashes(trimmed);
    const wxString name = trimmed.AfterLast('/');
    CopySource source;
    if (name == "*")
    {
        source.contents = true;
        source.path = trimmed.Left(trimmed.length() - 1);
        DropTrailingSlashes(source.path);
    }
    else if (name == "." || name == "..")
        source.path = CanonicalPath(trimmed);
    else
        source.path = trimmed;
    if (!source.contents)
        source.name = source.path.AfterLast('/');
    return source;
}

bool RealCopySource(const wxString& from, CopySource* source)
{
    CopySource read = ReadCopySource(from);
    wxString real;
    if (!RealPathOf(read.path, &real))
        return false;
    // Only a folder has contents.
    struct stat status;
    if (read.contents && (stat(real.fn_str(), &status) != 0 || !S_ISDIR(status.st_mode)))
        return false;
    read.path = real;
    *source = read;
    return true;
}
