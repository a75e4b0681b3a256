// DELEMAIL: flags orphaned private mail (not built yet).
#include "utilities/shell/functions.h"
namespace dvu { void DelEmail() {} }
