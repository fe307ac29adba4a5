#pragma once

// Finding a Qt Quick item by its objectName through the visual tree, where
// list delegates and repeated items are (they have no object parent to find
// them by).

#include <QQuickItem>
#include <QString>

inline QQuickItem *findQuickItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findQuickItem(child, name))
            return found;
    return nullptr;
}
