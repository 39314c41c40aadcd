// The program's settings file (~/.NadrixRemote). Every reader and writer opens it through here, so that every
// key reads back exactly as it was written: a value such as "$HOME" or "\$x" is text, never expanded.
#pragma once

#include <memory>
#include <wx/fileconf.h>

std::unique_ptr<wxFileConfig> OpenSettings();
