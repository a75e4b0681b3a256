// ZEROUSER: purges deleted accounts (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void ZeroUser() {} }
