// The built-in variables are registered by their owners at start-up; the unit tests have no
// start-up, so they register them once before any test runs.
#include "app/startup.h"

namespace {

const bool Registered = (RegisterBuiltInVariables(), true);

}  // namespace
