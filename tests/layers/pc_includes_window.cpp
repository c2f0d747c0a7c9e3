// SPDX-License-Identifier: MIT
// Out of reach: the PC links nothing above it.
#include "window/twindow.h"
