// 1EDIT: the oneliner editor (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void OneEdit() {} }
