// A batch of registry changes (see win/Registry.h), apart so that code which only registers a
// module does not take in the registry's key and type constants.
#pragma once

#include "win/WinTypes.h"

namespace win {

// Gathers the registry changes of the process into one write per root key until the last open
// batch ends, other processes' writers kept out meanwhile: registering a module writes its files
// once instead of once per value. Readers of this process see the changes at once.
class WINAPI_EXPORT RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    // Ends this batch: the outermost one writes what changed and returns the first write's error.
    LONG End();

private:
    bool m_open = true;
};

} // namespace win
