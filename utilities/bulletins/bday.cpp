// BDAY: the birthday bulletins (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void Bday() {} }
