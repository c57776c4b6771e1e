// The annotation font's window-dependent entries: the default from the main window's dialog font
// and the file's size converted at that window's screen resolution.
#pragma once

#include "AnnotationFont.h"
#include "ui/Afx.h"

#include <string>

void InitAnnotationFont(CWnd& mainWindow);
void LoadAnnotationFont(const std::string& settingsPath, CWnd& window);
