#pragma once

#include "models/article.h"
#include "models/term.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

// The root navigator as C++ sees it: the app's StackView registers itself
// here, so that code without a screen (the article-opening handler) can
// push pages. Pushing before a StackView is attached does nothing. There is
// one for the whole run (instance()).
class Navigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigator is owned by the app")
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)

public:
    // Every screen pushed on the root stack, by name. Which QML file builds
    // each is known to navigation.cpp alone.
    enum Route { Article, Feed, Options, Compose, Login, Register, Saved };
    Q_ENUM(Route)

    // A page to push: its screen and initial properties.
    struct Page
    {
        Route route = Article;
        QVariantMap properties;
    };

    static Navigator *instance();

    Q_INVOKABLE void attach(QObject *stackView);
    bool isAttached() const { return !m_stack.isNull(); }
    int depth() const;

    // Pushes the screen of `route` with the given initial properties.
    // Returns false when no navigator is attached.
    Q_INVOKABLE bool open(Navigator::Route route, const QVariantMap &properties = {});
    bool open(const Page &page) { return open(page.route, page.properties); }
    // One step back; the root page stays. Returns whether a page was removed.
    Q_INVOKABLE bool pop();

signals:
    void attachedChanged();
    void depthChanged();

private:
    explicit Navigator(QObject *parent = nullptr);

    QPointer<QObject> m_stack;
};

// The helpers through which any view opens an article, the feed of a
// section, tag or author, or one of the account's screens on the root
// navigator. Each returns whether a page was pushed (false while no
// navigator is attached, and for an author without a real id).
class Nav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Nav *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE static bool article(const Article &article);
    // An article known by its id alone (a notification, another app); the
    // screen fetches it.
    Q_INVOKABLE static bool articleById(qint64 articleId);
    Q_INVOKABLE static bool term(const Term &term);
    Q_INVOKABLE static bool author(qint64 authorId, const QString &name);
    Q_INVOKABLE static bool options() { return Navigator::instance()->open(Navigator::Options); }
    Q_INVOKABLE static bool compose() { return Navigator::instance()->open(Navigator::Compose); }
    Q_INVOKABLE static bool login() { return Navigator::instance()->open(Navigator::Login); }
    Q_INVOKABLE static bool registration() { return Navigator::instance()->open(Navigator::Register); }
    // The reader's saved articles.
    Q_INVOKABLE static bool saved() { return Navigator::instance()->open(Navigator::Saved); }

    // The pages the helpers push; a feed filter that does not apply is 0.
    static Navigator::Page articlePage(const Article &article);
    static Navigator::Page articlePage(qint64 articleId);
    static Navigator::Page termPage(const Term &term);
    static Navigator::Page authorPage(qint64 authorId, const QString &name);

private:
    explicit Nav(QObject *parent = nullptr);
};

Q_DECLARE_METATYPE(Navigator::Page)
