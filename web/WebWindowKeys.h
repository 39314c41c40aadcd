// The keys of the windows that show web pages (the help window and the Plantory window), as in a browser:
// Escape and Ctrl+W close the window, Alt+Left and Alt+Right go back and forward, and Ctrl+Q quits the
// program through the main window's quit command. The windows see a key before the page does (their char
// hook), so the page never acts on these keys as well.
#pragma once

class wxKeyEvent;
class wxTopLevelWindow;
class wxWebKitCtrl;

// Acts on the key and returns true when it is one of the above; false leaves the key to the page.
bool HandleWebWindowKey(wxTopLevelWindow& window, wxWebKitCtrl* view, const wxKeyEvent& event);
