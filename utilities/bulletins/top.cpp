// TOP: the top user bulletins (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void Top() {} }
