// FSORT: sorts every file base listing (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void Fsort(char, char) {} }
