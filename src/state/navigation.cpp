/*
 * Opens and closes screens on the StackView given to attach(). Nav turns an article, term or
 * author into a page, meaning a route with its initial properties, and hands it to the shared
 * Navigator. That looks up the route's QML file and calls the stack's own push through
 * callStack(). Until a stack is attached, depth() is 0 and both open() and pop() return false.
 */
#include "state/navigation.h"

#include <QCoreApplication>

#include <QJSEngine>
#include <QJSValue>
#include <QMetaObject>
#include <QQmlEngine>
#include <QVariant>

namespace {

// StackView's push and pop are JavaScript functions, not invokable methods:
// call them through the engine that made the StackView.
bool callStack(QObject *stack, const char *function, const QVariantList &arguments)
{
    // Null for an object that no QML engine created; nothing can be called on it then.
    QJSEngine *engine = qjsEngine(stack);
    if (!engine)
        return false;
    QJSValue self = engine->newQObject(stack);
    QJSValueList args;
    for (const QVariant &argument : arguments)
        args << engine->toScriptValue(argument);
    // The stack is passed as the instance because push and pop work on their JavaScript "this".
    const QJSValue result = self.property(QLatin1String(function)).callWithInstance(self, args);
    // An exception comes back as an error value, and a missing function as undefined. Only a
    // returned item counts as success.
    return !result.isError() && !result.isNull() && !result.isUndefined();
}

// The one table of which QML file builds each screen.
QUrl screenFile(Navigator::Route route)
{
    const auto file = [](const char *name) {
        return QUrl(QStringLiteral("qrc:/Kivora/screens/") + QLatin1String(name) + QStringLiteral(".qml"));
    };
    // With no default label, compilers can warn about a route left out here. A value outside the
    // list gets the empty address, which open() refuses.
    switch (route) {
    case Navigator::Article: return file("ArticleScreen");
    case Navigator::Feed: return file("FeedScreen");
    case Navigator::Options: return file("OptionsScreen");
    case Navigator::Compose: return file("ComposeScreen");
    case Navigator::Login: return file("LoginScreen");
    case Navigator::Register: return file("RegisterScreen");
    case Navigator::Saved: return file("SavedScreen");
    }
    return {};
}

} // namespace

Navigator *Navigator::instance()
{
    // Parented to the application, so it lives as long as the run.
    static QPointer<Navigator> navigator;
    // The QPointer turns null when the application deletes the navigator, so a later application
    // in the same process gets a new one.
    if (!navigator)
        navigator = new Navigator(QCoreApplication::instance());
    return navigator;
}

Navigator::Navigator(QObject *parent)
    : QObject(parent)
{
}

void Navigator::attach(QObject *stackView)
{
    if (m_stack == stackView)
        return;
    // Otherwise the former stack's depth changes and destruction would still be reported as those
    // of the new one.
    if (m_stack)
        disconnect(m_stack, nullptr, this, nullptr);
    m_stack = stackView;
    if (stackView) {
        connect(stackView, &QObject::destroyed, this, &Navigator::attachedChanged);
        connect(stackView, &QObject::destroyed, this, &Navigator::depthChanged);
        // StackView's own notification, by name: it is not a public C++ type.
        const int signal = stackView->metaObject()->indexOfSignal("depthChanged()");
        // The index is -1 for an object without this signal. It is attached all the same, but its
        // depth changes are not passed on.
        if (signal >= 0)
            connect(stackView, stackView->metaObject()->method(signal), this,
                    metaObject()->method(metaObject()->indexOfSignal("depthChanged()")));
    }
    emit attachedChanged();
    emit depthChanged();
}

int Navigator::depth() const
{
    return m_stack ? m_stack->property("depth").toInt() : 0;
}

bool Navigator::open(Route route, const QVariantMap &properties)
{
    const QUrl file = screenFile(route);
    if (!m_stack || file.isEmpty())
        return false;
    return callStack(m_stack, "push", {QVariant(file), QVariant(properties)});
}

bool Navigator::pop()
{
    // The first screen always stays: at depth 2 a pop leads back to 1, at depth 1 it is refused.
    if (!m_stack || depth() <= 1)
        return false;
    return callStack(m_stack, "pop", {});
}

Nav::Nav(QObject *parent)
    : QObject(parent)
{
}

Nav *Nav::create(QQmlEngine *, QJSEngine *)
{
    // Stateless: every call goes to the shared navigator.
    static Nav *nav = new Nav(QCoreApplication::instance());
    // The engine would otherwise treat what a singleton factory returns as its own to delete,
    // while this object belongs to the application and the static pointer outlives the engine.
    QJSEngine::setObjectOwnership(nav, QJSEngine::CppOwnership);
    return nav;
}

Navigator::Page Nav::articlePage(const Article &article)
{
    return {Navigator::Article,
            {{QStringLiteral("article"), QVariant::fromValue(article)}, {QStringLiteral("articleId"), article.id}}};
}

Navigator::Page Nav::articlePage(qint64 articleId)
{
    // Only the id is known here, so "article" is left unset rather than passed empty.
    return {Navigator::Article, {{QStringLiteral("articleId"), articleId}}};
}

Navigator::Page Nav::termPage(const Term &term)
{
    const bool category = term.isCategory();
    // One filter at most is set: a category with id 7 gives categoryId 7 and tagId 0, a tag with
    // id 7 the reverse.
    return {Navigator::Feed,
            {{QStringLiteral("title"), term.name},
             {QStringLiteral("categoryId"), category ? term.id : 0},
             {QStringLiteral("tagId"), category ? 0 : term.id},
             {QStringLiteral("authorId"), 0}}};
}

Navigator::Page Nav::authorPage(qint64 authorId, const QString &name)
{
    // The space ending the literal separates it from the name.
    return {Navigator::Feed,
            {{QStringLiteral("title"), QStringLiteral("مقالات ") + name},
             {QStringLiteral("categoryId"), 0},
             {QStringLiteral("tagId"), 0},
             {QStringLiteral("authorId"), authorId}}};
}

bool Nav::article(const Article &article)
{
    return Navigator::instance()->open(articlePage(article));
}

bool Nav::articleById(qint64 articleId)
{
    // An id of 0 or less returns false before the navigator is asked.
    return articleId > 0 && Navigator::instance()->open(articlePage(articleId));
}

bool Nav::term(const Term &term)
{
    return Navigator::instance()->open(termPage(term));
}

bool Nav::author(qint64 authorId, const QString &name)
{
    // A feed without an author filter lists every article: no such feed.
    if (authorId <= 0)
        return false;
    return Navigator::instance()->open(authorPage(authorId, name));
}
