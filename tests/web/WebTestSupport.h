// Helpers of the web tests: fixture folders and files, fetched bodies, and a bounded wait that keeps the GUI
// loop (and with it WebKit) running. The test HTTP server is tests/support/HttpTestServer.h.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>

class HTTPFetch;

namespace webtest
{
// Runs the GUI loop until `done` is true or `timeoutMs` has passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs the GUI loop for a while, for checks that something does NOT happen.
void Settle(int ms);

// A fresh folder under the test's temporary folder.
wxString MakeFolder(const wxString& name);

void WriteFile(const wxString& path, const std::string& content);
std::string ReadFile(const wxString& path);

// Bytes 0..n-1 of the server's /_/bytes pattern (byte i is i % 251).
std::string BytePattern(size_t n);

// The body of the fetcher's last fetch, as text.
std::string BodyText(const HTTPFetch& fetch);

// Removes a folder of the test's with all it holds ("rm -rf", as an argument vector).
void RemoveFolder(const std::string& path);

} // namespace webtest
