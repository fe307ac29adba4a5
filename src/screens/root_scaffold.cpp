#include "screens/root_scaffold.h"

#include <QVariantMap>

RootScaffoldState::RootScaffoldState(QObject *parent)
    : QObject(parent)
{
}

void RootScaffoldState::setWidth(qreal width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    const bool wasWide = isWide();
    m_width = width;
    emit widthChanged();
    if (isWide() != wasWide)
        emit wideChanged();
}

QVariantList RootScaffoldState::destinations()
{
    const auto destination = [](const char16_t *label, const char *icon) {
        return QVariantMap{{QStringLiteral("label"), QString::fromUtf16(label)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    return {destination(u"الرئيسية", "home"), destination(u"الأقسام", "grid_view"), destination(u"الراديو", "radio"),
            destination(u"بحث", "search"), destination(u"حسابي", "person")};
}

void RootScaffoldState::select(int index)
{
    if (index == m_index || index < Home || index > Account)
        return;
    m_index = index;
    emit indexChanged();
}
