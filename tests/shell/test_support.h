#pragma once

// The helpers the shell tests began with live in tests/support now; this
// header gathers them for the tests that include it.
#include "tests/support/channel.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/loop_thread.h"
#include "tests/support/reply_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_shape.h"
#include "tests/support/unique_id.h"
#include "tests/support/wait_until.h"
