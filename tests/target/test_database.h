#pragma once

// The test-database guard and its companions live in tests/support now; this
// header gathers them for the tests that include it.
#include "tests/support/firebird_database.h"
#include "tests/support/free_port.h"
#include "tests/support/scoped_env.h"
