/*
 * Keeps a weak pointer to the attached stack object and forwards pushes to it by method name.
 */
#include "navigation.h"

#include <QMetaObject>
#include <QVariant>

Navigator::Navigator(QObject *parent)
    : QObject(parent)
{
}

void Navigator::attach(QObject *stackView)
{
    if (m_stack == stackView)
        return;
    m_stack = stackView;
    // The QPointer is already null when destroyed is emitted, so listeners that read isAttached()
    // then get false.
    if (stackView)
        connect(stackView, &QObject::destroyed, this, &Navigator::attachedChanged);
    emit attachedChanged();
}

bool Navigator::push(const QUrl &page, const QVariantMap &properties)
{
    if (!m_stack)
        return false;
    QVariant result;
    // True means a "push" taking two QVariants was found and called; what it returned is dropped.
    return QMetaObject::invokeMethod(m_stack, "push", Q_RETURN_ARG(QVariant, result),
                                     Q_ARG(QVariant, QVariant::fromValue(page)),
                                     Q_ARG(QVariant, QVariant::fromValue(properties)));
}
