// The program's version as shown on the splash and About bitmaps and stored in documents.
#pragma once

constexpr const char* kAppVersionText = "2.30";
constexpr const char* kAppBuildText = "150";

// major x 1000000 + minor x 10000 + build.
int GetAppVersionNumber();
