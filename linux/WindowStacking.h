// How the window manager stacks a secondary top-level window.
#pragma once

class wxTopLevelWindow;

// A dialog is made transient for its parent by the toolkit, and the window manager then keeps it above the
// parent for good. A dialog that is a window of its own (the help window, the Plantory window: browser-like,
// resizable, long-lived) is declared a normal window with no transient parent, before it is shown, so that
// activating its parent brings the parent to the front. The toolkit's parent stays (the window is still
// destroyed with it).
void StackAsWindowOfItsOwn(wxTopLevelWindow* window);
