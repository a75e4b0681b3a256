// NAMEFIX: rebuilds the user index (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void NameFix() {} }
