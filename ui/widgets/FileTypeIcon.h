#pragma once
// The picture of a file's type, by its extension, as the desktop's icon theme draws it.

#include <QPixmap>
#include <QString>

class QStyle;

// The theme's icon for the type the name's extension stands for; the style's plain file
// picture where the desktop has no icon theme or no icon for that type.
QPixmap FileTypePixmap(const QString &fileName, const QStyle &style, int size);
