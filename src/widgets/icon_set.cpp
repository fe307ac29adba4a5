#include "widgets/icon_set.h"

#include <QHash>

namespace {

struct Entry
{
    const char16_t *name;
    const char *path;
};

constexpr Entry kIcons[] = {
#include "widgets/icon_paths.inc"
};

const QHash<QString, QString> &table()
{
    static const QHash<QString, QString> icons = [] {
        QHash<QString, QString> map;
        for (const Entry &entry : kIcons)
            map.insert(QString::fromUtf16(entry.name), QString::fromLatin1(entry.path));
        return map;
    }();
    return icons;
}

} // namespace

Icons::Icons(QObject *parent)
    : QObject(parent)
{
}

QString Icons::path(const QString &name)
{
    const auto found = table().constFind(name);
    if (found != table().constEnd())
        return *found;
    // A name missing from the table draws nothing at all, which no picture
    // shows plainly: say so, so that tests can fail on it.
    if (!name.isEmpty())
        qWarning("Icons: no icon named \"%s\"", qPrintable(name));
    return {};
}

QStringList Icons::names()
{
    return table().keys();
}
