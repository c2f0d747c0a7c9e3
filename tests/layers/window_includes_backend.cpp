// SPDX-License-Identifier: MIT
// Out of reach: the backend interface is for pc/ alone.
#include "pc/backend.h"
