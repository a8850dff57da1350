#pragma once
// Kept for the tests that include it by this name: the portable helpers live in one place.
#include "support/TestEnvironment.h"
