// Shared pieces of the fuzz targets: wx set up once, a log that swallows what the readers report, failed wx
// checks and broken invariants as crashes, and a private file for the readers that read files.
#pragma once

#include <wx/init.h>
#include <wx/log.h>
#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzzsupport
{
// Takes the log records, so that the logging paths run without writing anything.
class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

inline void AbortOnWxCheck(const wxString& file, int line, const wxString&, const wxString& cond,
                           const wxString& msg)
{
    fprintf(stderr, "wx check failed at %s:%d: %s %s\n", file.utf8_str().data(), line, cond.utf8_str().data(),
            msg.utf8_str().data());
    abort();
}

// A broken invariant is a finding: the fuzzer keeps the input.
inline void Require(bool holds, const char* what)
{
    if (!holds)
    {
        fprintf(stderr, "invariant broken: %s\n", what);
        abort();
    }
}

inline void Initialise()
{
    static wxInitializer* wx = new wxInitializer();
    Require(wx->IsOk(), "wx initialises");
    wxSetAssertHandler(AbortOnWxCheck);
    delete wxLog::SetActiveTarget(new SilentLog());
}

// A file of this process's own in a private folder, removed at exit.
class ScratchFile
{
public:
    explicit ScratchFile(const char* name)
    {
        char folderName[] = "/tmp/nadrix-fuzz-XXXXXX";
        Require(mkdtemp(folderName) != nullptr, "a private folder");
        folder = folderName;
        path = folder + "/" + name;
    }
    ~ScratchFile()
    {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }

    // The file's path, after writing `size` bytes of `data` into it.
    wxString Write(const uint8_t* data, size_t size)
    {
        FILE* file = fopen(path.c_str(), "wb");
        Require(file != nullptr, "the scratch file opens");
        Require(size == 0 || fwrite(data, 1, size, file) == size, "the scratch file is written");
        fclose(file);
        return wxString::FromUTF8(path);
    }

    std::string folder;
    std::string path;
};
} // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::Initialise();
    return 0;
}
