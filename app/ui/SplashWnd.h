// The start-up picture: shown by the main window as the first step of its initialisation, removed
// 750 ms after it was made (on the core layer's clock, once the message loop runs) or at once by
// the first key press or mouse button press, which the application's message filter hands it first.
#pragma once

#include "ui/Afx.h"

class SplashWnd : public CWnd {
public:
    SplashWnd() = default;
    ~SplashWnd() override;

    // Shows the edition's picture over `mainWnd` unless a splash is up already; FALSE when none
    // could be made. The splash made here deletes itself once its window is gone.
    static BOOL ShowSplash(CWnd* mainWnd);
    // TRUE when the message was consumed because it hid the splash.
    static BOOL PreTranslateAppMessage(MSG* msg);
    // The splash on screen, or null.
    static SplashWnd* Current();

    // The edition's picture with the version text, as large as the picture.
    BOOL Create(CWnd* parent);
    // An empty splash of the given size (the message filter's tests).
    BOOL Create(CWnd* parent, int width, int height);
    void HideSplash();

    static constexpr UINT_PTR kHideTimer = 1;
    static constexpr UINT kHideAfterMs = 750;

protected:
    void PostNcDestroy() override;
    afx_msg int OnCreate(CREATESTRUCT* create);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateWindowOf(CWnd* parent, int width, int height);

    CBitmap m_bitmap;
    bool m_deleteWhenDestroyed = false;
};
