// Differential fuzz target: the reader for network documents against wxXmlDocument::Load. Whatever the
// reader reads, wx reads to the same tree, node for node, when the parser is handed the document 1024 bytes
// at a time as wx does it; whatever it finds not well-formed, wx rejects; and handing it the document whole
// changes no verdict (nor, below one piece, the tree).
#include "FuzzSupport.h"

#include "support/XmlTreeDiff.h"
#include "unitlink/XmlReader.h"

#include <wx/mstream.h>
#include <wx/xml/xml.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzsupport::Require;
    const char* text = reinterpret_cast<const char*>(data);
    XmlReaderLimits likeWx;
    likeWx.feedBytes = 1024;
    wxXmlDocument ours;
    const XmlReadStatus status = XmlReader::Read(text, size, ours, nullptr, likeWx);
    Require((status == XmlReadStatus::Read) == (ours.GetRoot() != nullptr), "a root exactly when read");

    wxXmlDocument whole;
    const XmlReadStatus wholeStatus = XmlReader::Read(text, size, whole);
    Require(wholeStatus == status, "the same verdict, however the document is handed over");
    if (status == XmlReadStatus::Read && size < 1024)
        Require(xmltreediff::Difference(ours.GetDocumentNode(), whole.GetDocumentNode()).empty(),
                "the same tree below one piece");

    // Only what the reader reads or finds not well-formed goes to wx: what it refuses (other encodings,
    // document types, deep nesting) is what wx mishandles.
    if (status != XmlReadStatus::Read && status != XmlReadStatus::Malformed)
        return 0;
    wxXmlDocument wx;
    bool wxReads;
    {
        wxLogNull quiet;
        wxMemoryInputStream in(text, size);
        wxReads = wx.Load(in, "UTF-8");
    }
    Require(wxReads == (status == XmlReadStatus::Read), "the same verdict as wx");
    if (wxReads)
    {
        const std::string difference = xmltreediff::Difference(wx.GetDocumentNode(), ours.GetDocumentNode());
        if (!difference.empty())
            fprintf(stderr, "trees differ: %s\n", difference.c_str());
        Require(difference.empty(), "the same tree as wx");
    }
    return 0;
}
