// ONETIME: marks one-time callers deleted (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void OneTime() {} }
