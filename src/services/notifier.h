#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

// One new article, as the system shows it.
struct Announcement
{
    qint64 articleId = 0;
    QString title;   // plain text, shown as it is
    QString section; // the article's section; empty when it has none
    bool sound = true;
};

// The system's notifications, one per announcement, each of which the
// reader may choose to open its article.
class Notifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Completes once the system has taken or refused the notification.
    // Never fails: without a notification facility nothing is shown.
    virtual QCoro::Task<void> show(Announcement announcement) = 0;

signals:
    // The reader chose the notification of that article.
    void articleChosen(qint64 articleId);
};

// The platform's notifier (the freedesktop notification service on Linux,
// the system tray on Windows), owned by `parent`.
Notifier *createPlatformNotifier(QObject *parent);
