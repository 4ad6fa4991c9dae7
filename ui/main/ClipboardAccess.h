#pragma once
// The clipboard as the main window uses it: text in, text back. Tests put one in place
// that cannot be written.

#include <QString>

class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    virtual void SetText(const QString &text) = 0;
    virtual QString Text() const = 0;
};
