// Fuzz target: the action document, with the bytes as a file that the store sent.
#include "FuzzSupport.h"

#include "web/ActionDocument.h"

// Writes the bytes to the scratch file and loads them. It then checks that the load result and the
// action name agree, that copying and assigning keep the action and the parameters, and that a
// later failed load clears the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzsupport::Require;
    // Static, so one private folder serves every run of the process; each Write replaces the
    // file's whole content.
    static fuzzsupport::ScratchFile file("action.xml");
    const wxString path = file.Write(data, size);
    ActionDocument document;
    const bool loaded = document.Load(path);
    Require(loaded != document.GetAction().empty(), "a loaded document names an action, a failed one none");
    const wxString source = document.GetParam("source");
    // An empty parameter name must give no failed wx check, which would abort through the shared
    // assert handler.
    document.GetParam("");
    ActionDocument copy(document);
    Require(copy.GetAction() == document.GetAction(), "a copy names the same action");
    Require(copy.GetParam("source") == source, "a copy has the same parameters");
    ActionDocument assigned;
    assigned = copy;
    // Assigning the object to itself through a reference must leave its parameters intact.
    const ActionDocument& same = assigned;
    assigned = same;
    Require(assigned.GetParam("source") == source, "an assigned copy has the same parameters");
    // The same document is reused: a failed Load after a good one must leave no action behind.
    Require(!document.Load(path + ".missing") && document.GetAction().empty(), "a missing file empties it");
    return 0;
}
