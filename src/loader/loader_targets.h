#pragma once
// The loader's own answers to the reader: each call goes to the module that owns the work.
#include "loader/reader_targets.h"

ReaderTargets& LoaderReaderTargets();
