// The program's own icon for its windows, drawn from "nadrixremote.svg" in the support folder.
#pragma once

#include <wx/iconbndl.h>

// The icon at the sizes window managers ask for; empty (the toolkit's default icon) when the file is missing.
wxIconBundle ProgramIcons();
