// The picture of a file's type; see FileTypeIcon.h.

#include "ui/widgets/FileTypeIcon.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>

// The type is matched by the name's extension alone, and the file is never read. The lookup falls
// back from the type's own icon to its generic icon, and then to the style's file picture.
QPixmap FileTypePixmap(const QString &fileName, const QStyle &style, int size)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = style.standardIcon(QStyle::SP_FileIcon);
    return icon.pixmap(size, size);
}
