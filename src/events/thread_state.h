#pragma once
// The thread records live below the line executor, which reads them on every line
// (values/thread_state.h); the scheduler owns their life cycle. Code above the scheduler
// names them here.
#include "values/thread_state.h"
