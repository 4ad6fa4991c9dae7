#pragma once
// A dialog frame the user cannot resize: the dialog is fixed at its design size, grown
// where its layout needs more (a longer translation, a larger desktop font) and where its
// title would not show whole. Called again after the texts change.

#include <QSize>

class QWidget;

void FixDialogFrame(QWidget &dialog, QSize design);
