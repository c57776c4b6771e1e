#include "ParameterWatchers.h"

// The camera server's interface is not in the tree yet: its watchers stay unbound.
HRESULT LinkCameraWatchers(const ParameterWatchers&, IC1Camera*, int) { return S_OK; }
