// The module entry points of the parameter library.
#include "com/Atl.h"

TEVOK_COM_MODULE_EXPORTS()
