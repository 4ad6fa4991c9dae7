#pragma once
// The client's style: the one Qt would have chosen (the desktop's, or the one the user
// asked for with -style or QT_STYLE_OVERRIDE), whose standard icons are made when first
// drawn. Qt reads those icons from files, and reading the first one loads and asks every
// image plug-in whether it reads that format, which costs the start more than the whole
// menu bar. The window asks for several while it is built, mostly for controls that are
// out of sight until a call.

#include <QProxyStyle>

class TZelvoStyle final : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps a new instance of the application's current style.
    TZelvoStyle();

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
