// SPDX-License-Identifier: MIT
// Out of reach: the console does not link the verse file.
#include "verses/verses.h"
