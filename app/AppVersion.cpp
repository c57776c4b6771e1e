/*
 * Packs the version and build texts into one integer: "2.30" and "150" give 2300150.
 */
#include "AppVersion.h"

#include <cstdlib>
#include <cstring>

int GetAppVersionNumber()
{
    const int major = std::atoi(kAppVersionText);
    const char* point = std::strchr(kAppVersionText, '.');
    const int minor = point ? std::atoi(point + 1) : 0;
    return major * 1000000 + minor * 10000 + std::atoi(kAppBuildText);
}
