// Carries out the two script forms this program sends to other applications: raising an application's window
// ("tell application "NAME" / activate") and revealing a file in the file manager ("tell application "Finder" /
// reveal item ... of startup disk"). Anything else does nothing; failures are silent.
#pragma once

void RunAppleScript(const char* script);
