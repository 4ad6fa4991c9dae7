// The client's style; see ZelvoStyle.h.
#include "ui/app/ZelvoStyle.h"

#include "ui/widgets/DeferredIcon.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

TZelvoStyle::TZelvoStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QIcon TZelvoStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    // The widget may be gone by the time the icon is drawn; of the option only the
    // direction matters to standard icons (the arrows turn for right-to-left).
    const Qt::LayoutDirection direction = option ? option->direction
                                          : widget ? widget->layoutDirection()
                                                   : QGuiApplication::layoutDirection();
    return DeferredIcon([base = QPointer<QStyle>(baseStyle()), which, direction] {
        if (!base)
            return QIcon();
        QStyleOption directionOnly;
        directionOnly.direction = direction;
        return base->standardIcon(which, &directionOnly, nullptr);
    });
}
