// The program's version text and its build date, shared by the About box and the store URL.
#pragma once

#define NADRIX_PROGRAM_VERSION "1.4"
// The compiler's date text, e.g. "Feb  6 2012".
#define NADRIX_BUILD_DATE __DATE__
