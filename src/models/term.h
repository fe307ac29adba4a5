/*
 * A plain value type for one category or tag, exposed read-only to QML; Article keeps both kinds
 * in one list.
 */
#pragma once

#include "utils/json.h"

#include <QMetaType>
#include <QString>

// A category or a tag.
class Term
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString taxonomy MEMBER taxonomy CONSTANT)
    Q_PROPERTY(qint64 count MEMBER count CONSTANT)
    Q_PROPERTY(bool isCategory READ isCategory CONSTANT)

public:
    qint64 id = 0;
    QString name;
    QString taxonomy = QStringLiteral("category");
    qint64 count = 0;

    // Article::tags relies on this test: whatever fails it is listed as a tag.
    bool isCategory() const { return taxonomy == QLatin1String("category"); }

    static Term fromJson(const Json &json);

    friend bool operator==(const Term &, const Term &) = default;
};

Q_DECLARE_METATYPE(Term)
