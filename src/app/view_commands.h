// The view-state rules the window runs on resize, on a scroll-bar change and for
// View > Initialize live with the graphs' navigation.
#pragma once

#include "graphs/navigation.h"
