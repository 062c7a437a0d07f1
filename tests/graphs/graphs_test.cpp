#include "graphs_fixtures.h"
