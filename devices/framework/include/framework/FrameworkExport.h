// Symbol visibility of the framework library: default on both sides, since the server modules
// that use it are compiled with hidden visibility.
#pragma once

#define FRAMEWORK_EXPORT __attribute__((visibility("default")))
