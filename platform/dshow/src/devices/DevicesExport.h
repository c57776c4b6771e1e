// The device filters' classes that their tests reach are exported even when the layer hides the rest.
#pragma once

#define DSHOW_DEVICES_EXPORT __attribute__((visibility("default")))
