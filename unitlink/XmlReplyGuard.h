// A cheap look at a unit's reply before wx's XML reader builds a tree from it. The reader frees its tree
// recursively, so a reply nested millions of levels deep would exhaust the stack; and it grows a text node by
// copying the whole text for every piece the parser hands over (a line, an entity, a buffer's worth), so one
// long text of many lines costs time quadratic in its length: 64 KiB of short lines freeze the GUI for most
// of a second, 256 KiB for ten seconds. Real replies are a few short texts a few levels deep.
#pragma once

#include <cstddef>
#include <string>

struct XmlReplyLimits
{
    int maxDepth;
    // Bound on the sum, over every run of text between two tags, of (pieces of the run) x (its length).
    size_t maxTextCost;
};

// True when `text` stays within the limits and has no document type declaration (whose entities could build
// nesting or text that a scan of the text cannot see). A text that is not well-formed may pass: the XML
// reader rejects it before it gets further than the scan counted.
bool XmlReplyWithinLimits(const std::string& text, const XmlReplyLimits& limits);
