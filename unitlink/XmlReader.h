// The one reader for XML documents that come from the network: a unit's replies, the store's action documents
// and install-data documents. It builds the same wxXmlDocument tree as wxXmlDocument::Load, but from a single
// expat pass of its own that refuses what a hostile peer could use against the program: any encoding but
// UTF-8, document type declarations (and with them every entity trick), nesting that would exhaust the stack
// when wx frees or copies the tree, and documents too large or too many-noded to hold.
//
// Why build the tree here instead of screening the bytes and then calling wxXmlDocument::Load: a screen has
// to guess what the parser behind it will see, and every guess that differs (another encoding, a text split
// where the screen does not look) is a way past it. Here the limits are checked on the very callbacks the
// tree is built from. The tree is also built in linear time: wx grows a text node by copying it whole for
// every piece the parser hands over (each line, each entity, each carriage return), and appends each
// attribute by walking the element's list, so a few hundred kilobytes of short lines or attributes cost it
// seconds to minutes; here text is gathered in a buffer and attributes are linked at the tail.
//
// The tree is wx's: whitespace-only text is dropped while no text node has started, consecutive character
// data make one text node, a CDATA section is a node of its own (text after it starts a new node), comments
// and processing instructions are nodes, entities are resolved, attributes keep their order, and every node
// carries its line number. tests/unitlink/XmlReaderTest.cpp and the differential fuzz target compare both
// trees node by node.
#pragma once

#include <wx/string.h>

#include <cstddef>

class wxXmlDocument;

struct XmlReaderLimits
{
    // Real documents are a few hundred bytes (replies, action documents) to a few kilobytes (install data);
    // every bound is hundreds to thousands of times that, and still keeps a hostile document's cost below a
    // tenth of a second and its tree to a few tens of megabytes. A unit's reply has the same bound on the
    // wire (NadrixXMLRPCMaxReplyBytes).
    size_t maxBytes = 1024 * 1024;
    // Real documents nest up to ten levels. wx frees and copies a tree recursively, one stack frame per
    // level; 256 levels take a few kilobytes of stack.
    int maxDepth = 256;
    // Real elements carry at most two attributes.
    size_t maxAttributesPerElement = 256;
    // Nodes of every kind and attributes, together. Real documents have tens.
    size_t maxItems = 200000;
    // How many bytes the parser is handed at a time; 0: the whole document at once. Expat splits text at the
    // end of each piece it is handed, and wx drops a piece of white space that starts a text, so wx's own
    // reader (which hands over 1024 bytes at a time) can drop white space at a text's start where this reader
    // keeps it. Tests set 1024 to compare both trees exactly. Handing the whole document over at once also
    // spares expat re-scanning a long tag from its start on each new piece, which is quadratic.
    size_t feedBytes = 0;
};

enum class XmlReadStatus
{
    Read,
    CannotRead,   // the file cannot be opened or read, or is no regular file
    TooLarge,     // more than maxBytes
    NotUtf8,      // a UTF-16 or UTF-32 byte-order mark, a NUL byte, or a declared encoding other than UTF-8
    DocumentType, // a document type declaration
    TooDeep,      // elements nested deeper than maxDepth
    TooManyAttributes, // an element with more than maxAttributesPerElement attributes
    TooManyItems,      // more than maxItems nodes and attributes
    Malformed,         // not well-formed XML (bytes that are not UTF-8 included), as expat judges it
};

class XmlReader
{
public:
    // Reads the document from `size` bytes. On success `document` holds the tree (with the declaration's
    // version and encoding, as wx keeps them); otherwise `document` is left without a root, and `error`, when
    // given, receives a sentence saying why (wx's own wording for a parse error).
    static XmlReadStatus Read(const char* data, size_t size, wxXmlDocument& document,
                              wxString* error = nullptr, const XmlReaderLimits& limits = XmlReaderLimits());
    // Reads the document from a regular file of at most maxBytes bytes. Nothing is logged.
    static XmlReadStatus ReadFile(const wxString& path, wxXmlDocument& document, wxString* error = nullptr,
                                  const XmlReaderLimits& limits = XmlReaderLimits());
};
