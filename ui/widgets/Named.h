#pragma once
// named(widget, "name"): gives a newly made widget or object its object name (the name
// tests, style sheets and the window's lookups find it by) and hands it back, so it can be
// made, named and placed in one expression.

#include <QObject>
#include <QString>

template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}
