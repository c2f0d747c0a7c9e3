// SPDX-License-Identifier: MIT
#pragma once
// Pop-up help windows whose text comes from an indexed help file. load_help hooks help()
// into get_char on F1.

void load_help(const char* hn);              // indexes the file once per name
void set_help(const char* s, int x, int y);  // current topic (8 characters) and window corner
void help();                                 // shows the current topic until F1 comes again

namespace thelp {
// Reads the next help-file line (at most 79 characters, line end included) into an
// 80-character buffer; "<end>" at the end of the file or on a read error.
void getline(char* lineh);
}  // namespace thelp
