// The MFC-style user-interface layer over Qt Widgets.
//
// A window is a handle of the message core (platform/win) with its owner thread's queue; the layer
// registers one window class per kind of window and keeps the widget of each handle to itself, so
// that no header here needs the toolkit. The interface thread's queue is drained by the toolkit's
// event loop (posting wakes it); modal loops are nested event loops and drain it too, and a blocked
// wait on the core (MsgWaitForMultipleObjects) still serves messages sent by other threads.
// Keyboard, mouse and wheel events of the toolkit become queued WM_ messages with their key state, so
// the application-wide PreTranslateMessage sees them first; what no handler takes goes back to the
// widget as the default processing. Controls report to their parent with WM_COMMAND and WM_NOTIFY;
// custom windows and owner-drawn controls paint through a CDC on the toolkit's painter. Window
// operations from a thread that does not own the window run on the owner while the caller waits.
// Resource tables (templates, menus, strings, bitmaps, cursors) are installed by the program.
#pragma once

#include "ui/AfxTypes.h"
#include "ui/CDC.h"
#include "ui/CDialog.h"
#include "ui/CMenu.h"
#include "ui/CWinApp.h"
#include "ui/CWnd.h"
#include "ui/Controls.h"
#include "ui/DialogService.h"
#include "ui/Resources.h"
#include "ui/WinGdi.h"
#include "ui/WinUser.h"
