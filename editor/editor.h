// SPDX-License-Identifier: MIT
#pragma once
// The word-wrapping text editor over a caller's fixed-size buffer, shown as lines of the
// window's interior width in the window's interior. The buffer stays the caller's: the
// editor changes its bytes in place and never allocates, frees or resizes it.

#include "window/twindow.h"

// Shows the buffer's first windowful in the window; changes neither buffer nor cursor.
void text_display(WINDOW* wnd1, char* bf, unsigned bsize);

// Edits the buffer in the (displayed) window until Esc or F2.
void text_editor(WINDOW* wnd1, char* bf, unsigned bsize);
