// Building wx's XML tree from one bounded expat pass (see XmlReader.h for why, and what the tree looks like).
#include "unitlink/XmlReader.h"

#include <expat.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
wxString FromUtf8(const char* text, size_t length = wxString::npos)
{
    return wxString(text, wxConvUTF8, length);
}

// wx drops a piece of character data made only of these while no text node has started.
bool WhiteOnly(const char* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            return false;
    return true;
}

// The state of one pass, handed to expat's callbacks. It mirrors the parsing context of wx's own reader: the
// element being filled, its last child (new nodes go after it, in constant time), and the text node that
// further character data joins.
class TreeBuilder
{
public:
    TreeBuilder(XML_Parser parser, const XmlReaderLimits& limits)
        : parser(parser), limits(limits), documentNode(new wxXmlNode(wxXML_DOCUMENT_NODE, wxString())),
          node(documentNode)
    {
        XML_SetUserData(parser, this);
        XML_SetXmlDeclHandler(parser, OnXmlDecl);
        XML_SetStartDoctypeDeclHandler(parser, OnStartDoctype);
        XML_SetElementHandler(parser, OnStartElement, OnEndElement);
        XML_SetCharacterDataHandler(parser, OnText);
        XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
        XML_SetCommentHandler(parser, OnComment);
        XML_SetProcessingInstructionHandler(parser, OnProcessingInstruction);
        // As in wx's reader. A default handler also keeps expat from expanding internal entities, which
        // could only come from the document type declaration that is refused anyway.
        XML_SetDefaultHandler(parser, OnDefault);
    }
    ~TreeBuilder() { delete documentNode; }

    // The finished tree; the builder no longer owns it.
    wxXmlNode* TakeDocumentNode()
    {
        CloseText();
        wxXmlNode* taken = documentNode;
        documentNode = nullptr;
        return taken;
    }

    XmlReadStatus refusal = XmlReadStatus::Read;
    wxString refusalText;
    wxString version;
    wxString encoding;

private:
    static TreeBuilder& Of(void* userData) { return *static_cast<TreeBuilder*>(userData); }

    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser)); }

    // Stops the pass; expat may still call a handler or two, which do nothing from then on.
    void Refuse(XmlReadStatus status, const wxString& why)
    {
        if (refusal != XmlReadStatus::Read)
            return;
        refusal = status;
        refusalText = why;
        XML_StopParser(parser, XML_FALSE);
    }

    bool Refused() const { return refusal != XmlReadStatus::Read; }

    // Counts one more node or attribute; false (and the pass refused) beyond the bound.
    bool Count(size_t items)
    {
        itemCount += items;
        if (itemCount <= limits.maxItems)
            return true;
        Refuse(
            XmlReadStatus::TooManyItems,
            wxString::Format(_("XML document refused: more than %zu nodes and attributes"), limits.maxItems));
        return false;
    }

    void Append(wxXmlNode* child)
    {
        node->InsertChildAfter(child, lastChild);
        lastChild = child;
    }

    // Gives the open text node the text gathered for it, once, and closes it.
    void CloseText()
    {
        if (!openText)
            return;
        openText->SetContent(FromUtf8(text.data(), text.size()));
        openText = nullptr;
        text.clear();
    }

    static void OnXmlDecl(void* userData, const XML_Char* version, const XML_Char* encoding, int)
    {
        TreeBuilder& b = Of(userData);
        if (encoding && strcasecmp(encoding, "UTF-8") != 0)
        {
            b.Refuse(XmlReadStatus::NotUtf8,
                     wxString::Format(_("XML document refused: it declares the encoding '%s', not UTF-8"),
                                      FromUtf8(encoding)));
            return;
        }
        if (version)
            b.version = FromUtf8(version);
        if (encoding)
            b.encoding = FromUtf8(encoding);
    }

    static void OnStartDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        Of(userData).Refuse(XmlReadStatus::DocumentType,
                            _("XML document refused: it has a document type declaration"));
    }

    static void OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        TreeBuilder& b = Of(userData);
        if (b.Refused())
            return;
        b.CloseText();
        if (b.depth >= b.limits.maxDepth)
        {
            b.Refuse(
                XmlReadStatus::TooDeep,
                wxString::Format(_("XML document refused: elements nested deeper than %d levels at line %d"),
                                 b.limits.maxDepth, b.Line()));
            return;
        }
        size_t attributeCount = 0;
        while (attributes[2 * attributeCount])
            ++attributeCount;
        if (attributeCount > b.limits.maxAttributesPerElement)
        {
            b.Refuse(XmlReadStatus::TooManyAttributes,
                     wxString::Format(
                         _("XML document refused: an element with more than %zu attributes at line %d"),
                         b.limits.maxAttributesPerElement, b.Line()));
            return;
        }
        if (!b.Count(1 + attributeCount))
            return;

        auto* element = new wxXmlNode(wxXML_ELEMENT_NODE, FromUtf8(name), wxString(), b.Line());
        wxXmlAttribute* first = nullptr;
        wxXmlAttribute* last = nullptr;
        for (const XML_Char** a = attributes; *a; a += 2)
        {
            auto* attribute = new wxXmlAttribute(FromUtf8(a[0]), FromUtf8(a[1]), nullptr);
            if (last)
                last->SetNext(attribute);
            else
                first = attribute;
            last = attribute;
        }
        element->SetAttributes(first);
        b.Append(element);
        b.node = element;
        b.lastChild = nullptr;
        ++b.depth;
    }

    static void OnEndElement(void* userData, const XML_Char*)
    {
        TreeBuilder& b = Of(userData);
        if (b.Refused())
            return;
        b.CloseText();
        b.lastChild = b.node;
        b.node = b.node->GetParent();
        --b.depth;
    }

    static void OnText(void* userData, const XML_Char* data, int length)
    {
        TreeBuilder& b = Of(userData);
        if (b.Refused())
            return;
        if (!b.openText)
        {
            if (WhiteOnly(data, length) || !b.Count(1))
                return;
            b.openText = new wxXmlNode(wxXML_TEXT_NODE, "text", wxString(), b.Line());
            b.Append(b.openText);
        }
        b.text.append(data, static_cast<size_t>(length));
    }

    static void OnStartCdata(void* userData)
    {
        TreeBuilder& b = Of(userData);
        if (b.Refused())
            return;
        b.CloseText();
        if (!b.Count(1))
            return;
        b.openText = new wxXmlNode(wxXML_CDATA_SECTION_NODE, "cdata", wxString(), b.Line());
        b.Append(b.openText);
    }

    static void OnEndCdata(void* userData)
    {
        TreeBuilder& b = Of(userData);
        if (!b.Refused())
            b.CloseText();
    }

    static void OnComment(void* userData, const XML_Char* data)
    {
        TreeBuilder& b = Of(userData);
        if (b.Refused())
            return;
        b.CloseText();
        if (b.Count(1))
            b.Append(new wxXmlNode(wxXML_COMMENT_NODE, "comment", FromUtf8(data), b.Line()));
    }

    static void OnProcessingInstruction(void* userData, const XML_Char* target, const XML_Char* data)
    {
        TreeBuilder& b = Of(userData);
        if (b.Refused())
            return;
        b.CloseText();
        if (b.Count(1))
            b.Append(new wxXmlNode(wxXML_PI_NODE, FromUtf8(target), FromUtf8(data), b.Line()));
    }

    static void OnDefault(void*, const XML_Char*, int) {}

    XML_Parser parser;
    const XmlReaderLimits& limits;
    wxXmlNode* documentNode;
    wxXmlNode* node;
    wxXmlNode* lastChild = nullptr;
    wxXmlNode* openText = nullptr;
    std::string text;
    int depth = 0;
    size_t itemCount = 0;
};

class ParserHandle
{
public:
    // The document's own declaration may not change the encoding; a byte-order mark still could, which is
    // why Read looks at the first bytes itself.
    ParserHandle() : parser(XML_ParserCreate("UTF-8")) {}
    ~ParserHandle()
    {
        if (parser)
            XML_ParserFree(parser);
    }
    ParserHandle(const ParserHandle&) = delete;
    ParserHandle& operator=(const ParserHandle&) = delete;

    XML_Parser parser;
};

class FileHandle
{
public:
    explicit FileHandle(int fd) : fd(fd) {}
    ~FileHandle()
    {
        if (fd >= 0)
            close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd;
};

XmlReadStatus Fail(XmlReadStatus status, const wxString& why, wxString* error)
{
    if (error)
        *error = why;
    return status;
}

wxString TooLargeText(const XmlReaderLimits& limits)
{
    return wxString::Format(_("XML document refused: larger than %zu bytes"), limits.maxBytes);
}
} // namespace

XmlReadStatus XmlReader::Read(const char* data, size_t size, wxXmlDocument& document, wxString* error,
                              const XmlReaderLimits& limits)
{
    document.SetDocumentNode(nullptr);
    if (size > limits.maxBytes || size > static_cast<size_t>(INT_MAX))
        return Fail(XmlReadStatus::TooLarge, TooLargeText(limits), error);
    // Expat takes a UTF-16 or UTF-32 byte-order mark, or the NUL bytes of UTF-16 text without one, over any
    // encoding it is told. A NUL byte is never part of a UTF-8 document.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
    const bool wideMark =
        size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
    if (wideMark || (size > 0 && memchr(data, '\0', size)))
        return Fail(XmlReadStatus::NotUtf8, _("XML document refused: it is not in UTF-8"), error);

    ParserHandle handle;
    if (!handle.parser)
        return Fail(XmlReadStatus::Malformed, _("XML parsing error: 'out of memory' at line 0"), error);
    TreeBuilder builder(handle.parser, limits);
    XML_Status status = XML_STATUS_OK;
    if (limits.feedBytes == 0)
        status = XML_Parse(handle.parser, data, static_cast<int>(size), XML_TRUE);
    else
    {
        // As wx's reader does it: pieces of feedBytes, the last one shorter (empty when the size divides).
        size_t offset = 0;
        bool done = false;
        while (!done && status == XML_STATUS_OK)
        {
            const size_t piece = std::min(limits.feedBytes, size - offset);
            done = piece < limits.feedBytes;
            status = XML_Parse(handle.parser, data + offset, static_cast<int>(piece), done);
            offset += piece;
        }
    }
    if (builder.refusal != XmlReadStatus::Read)
        return Fail(builder.refusal, builder.refusalText, error);
    if (status != XML_STATUS_OK)
    {
        const XML_Error code = XML_GetErrorCode(handle.parser);
        return Fail(XmlReadStatus::Malformed,
                    wxString::Format(_("XML parsing error: '%s' at line %d"), FromUtf8(XML_ErrorString(code)),
                                     static_cast<int>(XML_GetCurrentLineNumber(handle.parser))),
                    error);
    }
    if (!builder.version.empty())
        document.SetVersion(builder.version);
    if (!builder.encoding.empty())
        document.SetFileEncoding(builder.encoding);
    document.SetDocumentNode(builder.TakeDocumentNode());
    return XmlReadStatus::Read;
}

XmlReadStatus XmlReader::ReadFile(const wxString& path, wxXmlDocument& document, wxString* error,
                                  const XmlReaderLimits& limits)
{
    document.SetDocumentNode(nullptr);
    const auto cannotRead = [&](int code)
    {
        return Fail(XmlReadStatus::CannotRead,
                    wxString::Format(_("Cannot read the file '%s' (%s)"), path, wxSysErrorMsgStr(code)),
                    error);
    };
    // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
    FileHandle file(open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0)
        return cannotRead(errno);
    struct stat info;
    if (fstat(file.fd, &info) != 0)
        return cannotRead(errno);
    if (!S_ISREG(info.st_mode))
        return cannotRead(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    if (static_cast<unsigned long long>(info.st_size) > limits.maxBytes)
        return Fail(XmlReadStatus::TooLarge, TooLargeText(limits), error);

    // The file may grow while it is read: never more than one byte beyond the bound.
    std::string content;
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t count = read(file.fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return cannotRead(errno);
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
        if (content.size() > limits.maxBytes)
            return Fail(XmlReadStatus::TooLarge, TooLargeText(limits), error);
    }
    return Read(content.data(), content.size(), document, error, limits);
}
