#pragma once
// An icon whose pictures are made the first time anything draws or measures it. Some
// icons cost more to make than the start can spare: Qt's own style icons come from files
// whose reading first loads every image plug-in, and the branding archive's program icon
// needs the icon plug-in. Such an icon is handed out at once and made when first needed,
// once for every copy of it.
//
// It counts as present from the start (isNull() is false): a maker promises a picture,
// and asking whether there is one must not make it.

#include <QIcon>

#include <functional>

QIcon DeferredIcon(std::function<QIcon()> make);
