#pragma once

#include "models/article.h"
#include "models/term.h"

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
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    // A page to push: its QML file and initial properties.
    struct Page
    {
        QUrl url;
        QVariantMap properties;
    };

    explicit Navigator(QObject *parent = nullptr);

    Q_INVOKABLE void attach(QObject *stackView);
    bool isAttached() const { return !m_stack.isNull(); }
    int depth() const;

    // Pushes the QML page at `page` (a URL or a module type's file) with the
    // given initial properties. Returns false when no navigator is attached.
    Q_INVOKABLE bool push(const QUrl &page, const QVariantMap &properties = {});
    bool push(const Page &page) { return push(page.url, page.properties); }
    // One step back; the root page stays. Returns whether a page was removed.
    Q_INVOKABLE bool pop();

signals:
    void attachedChanged();
    void depthChanged();

private:
    QPointer<QObject> m_stack;
};

// The helpers through which any view opens an article or the feed of a
// section, tag or author on the root navigator. Each returns whether a page
// was pushed (false while no navigator is attached, and for an author
// without a real id).
class Nav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Nav *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static bool article(const Article &article);
    Q_INVOKABLE static bool term(const Term &term);
    Q_INVOKABLE static bool author(qint64 authorId, const QString &name);

    // The pages the helpers push; a feed filter that does not apply is 0.
    static Navigator::Page articlePage(const Article &article);
    static Navigator::Page termPage(const Term &term);
    static Navigator::Page authorPage(qint64 authorId, const QString &name);

private:
    explicit Nav(QObject *parent = nullptr);
};

Q_DECLARE_METATYPE(Navigator::Page)
