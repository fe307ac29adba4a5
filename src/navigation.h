#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>

// The root navigator as C++ sees it: the app's StackView registers itself
// here, so that code without a screen (the article-opening handler) can
// push pages. Pushing before a StackView is attached does nothing.
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigator is owned by the app")
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)

public:
    explicit Navigator(QObject *parent = nullptr);

    Q_INVOKABLE void attach(QObject *stackView);
    bool isAttached() const { return !m_stack.isNull(); }

    // Pushes the QML page at `page` (a URL or a module type's file) with the
    // given initial properties. Returns false when no navigator is attached.
    Q_INVOKABLE bool push(const QUrl &page, const QVariantMap &properties = {});

signals:
    void attachedChanged();

private:
    QPointer<QObject> m_stack;
};
