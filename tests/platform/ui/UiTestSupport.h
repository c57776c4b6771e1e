// Shared pieces of the user-interface tests: one offscreen toolkit application per test process,
// bounded waits on conditions while the event loop runs, and test resource tables.
#pragma once

#include "ui/Afx.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>

namespace uitest {

// Made on first use with the offscreen platform, so a direct run needs no display.
QApplication& App();

// Runs the toolkit's loop (and so the window queue) until `done` holds; false when the bound passed.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));

// Lets pending events and queued messages run.
void Flush();

QWidget* WidgetOf(HWND hwnd);

// Test templates: dialog 9001 (buttons, edit, combo, list, list view...), installed for a test's life.
class ScopedTestResources {
public:
    ScopedTestResources();
    ~ScopedTestResources();
    ScopedTestResources(const ScopedTestResources&) = delete;
    ScopedTestResources& operator=(const ScopedTestResources&) = delete;
};

constexpr UINT IDD_TEST = 9001;
constexpr int IDC_EDIT = 2001;
constexpr int IDC_CHECK = 2002;
constexpr int IDC_RADIO1 = 2003;
constexpr int IDC_RADIO2 = 2004;
constexpr int IDC_COMBO = 2005;
constexpr int IDC_LIST = 2006;
constexpr int IDC_LABEL = 2007;
constexpr int IDC_PICTURE = 2008;
constexpr int IDC_GROUP = 2009;
constexpr int IDC_SLIDER = 2010;
constexpr int IDC_PROGRESS = 2011;
constexpr int IDC_NUMBER = 2012;
constexpr UINT IDB_TEST_BUTTON = 9100;
constexpr UINT IDB_TEST_BUTTON_PRESSED = 9101;
constexpr UINT IDS_TEST = 9200;
constexpr UINT IDR_TEST_MENU = 9300;

} // namespace uitest
