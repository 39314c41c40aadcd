// Text from outside (a unit's announced name, a path a store page names) put before a person in a question:
// whether it shows exactly as it is, and a form of it that cannot read as other text.
#pragma once

#include <wx/string.h>

// Every character of text shows as itself: no control characters, no invisible formatting (direction marks
// and overrides, zero-width characters), no line or paragraph separators, no unassigned or private code
// points.
bool ShowsAsWritten(const wxString& text);

// text with each character that would not show as itself written as U+FFFD (the replacement character), so
// that a line break or a direction override in it cannot make a question read as another.
wxString VisibleText(const wxString& text);
