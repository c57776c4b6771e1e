// The start-up splash as far as the application's message filter needs it: while a splash is up,
// the first key press or mouse button press only hides it.
#pragma once

#include "ui/Afx.h"

class SplashWnd : public CWnd {
public:
    SplashWnd() = default;
    ~SplashWnd() override;

    // TRUE when the message was consumed because it hid the splash.
    static BOOL PreTranslateAppMessage(MSG* msg);
    // The splash on screen, or null.
    static SplashWnd* Current();

    BOOL Create(CWnd* parent, int width, int height);
    void HideSplash();
};
