/*
 * Renders a window's widget into an image and writes it as PNG, returning false without a widget
 * or on failed save.
 */
#include "ui/WindowPicture.h"

#include "LayerCore.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace ui {

bool SaveWindowPng(HWND hwnd, const std::string& path)
{
    QWidget* widget = detail::WidgetOf(hwnd);
    if (!widget)
        return false;
    return widget->grab().toImage().save(QString::fromStdString(path), "PNG");
}

} // namespace ui
