#include "widgets/message_bar.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

MessageBar::MessageBar(QObject *parent)
    : QObject(parent)
{
}

void MessageBar::show(QQuickItem *from, const QString &text, int milliseconds)
{
    QQmlEngine *engine = from ? qmlEngine(from) : nullptr;
    QQuickWindow *window = from ? from->window() : nullptr;
    if (!engine || !window)
        return;
    // Created in the engine's root context, so that it keeps working after
    // the screen that asked for it is gone.
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Kivora/widgets/KSnackBar.qml")));
    QObject *bar = component.createWithInitialProperties(
        {{QStringLiteral("parent"), QVariant::fromValue(window->contentItem())}});
    if (!bar)
        return;
    bar->setParent(window);
    QObject::connect(bar, SIGNAL(closed()), bar, SLOT(deleteLater()));
    QMetaObject::invokeMethod(bar, "show", Q_ARG(QVariant, text), Q_ARG(QVariant, milliseconds));
}
