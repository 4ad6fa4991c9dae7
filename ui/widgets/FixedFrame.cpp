// Fixed dialog frames; see FixedFrame.h.
#include "ui/widgets/FixedFrame.h"

#include "ui/widgets/TitleWidth.h"

#include <QWidget>

#include <algorithm>

// Each side takes the larger of the design size and the layout's minimum: design 300x200 with hint
// 340x180 gives 340x200.
void FixDialogFrame(QWidget &dialog, QSize design)
{
    QSize size = design.expandedTo(dialog.minimumSizeHint());
    size.setWidth(std::max(size.width(), TitleBarWidth(dialog.windowTitle())));
    dialog.setFixedSize(size);
}
