// A cheap look at a reply before the XML reader builds a tree from it: the reader's tree is freed
// recursively, so a hostile reply nested millions of levels deep would exhaust the stack.
#pragma once

#include <string>

// True when no element of `text` lies deeper than `maxDepth` and the text has no document type declaration
// (whose entities could build nesting that a scan of the text cannot see). A text that is not well-formed
// may pass: the XML reader rejects it before it nests any deeper than the scan counted.
bool XmlNestingWithin(const std::string& text, int maxDepth);
