#pragma once

#include "models/article.h"
#include "models/term.h"
#include "state/screen_state.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QCoroTask>

class AuthProvider;

// The composer of a new article: title, plain-text body and at most one
// section, published at once with the signed-in user's credentials. Every
// field keeps its text when publishing fails, and an unpublished article
// outlives the screen and the run (DraftKeeper): the next composer opened
// by the same user starts with it.
class ComposeScreenState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY authChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY fieldsChanged)
    Q_PROPERTY(QString body MEMBER m_body NOTIFY fieldsChanged)
    // 0 while no section is chosen.
    Q_PROPERTY(qint64 categoryId MEMBER m_categoryId NOTIFY fieldsChanged)
    // The loaded sections as Term records, in the site's order.
    Q_PROPERTY(QVariantList categories READ categoriesForView NOTIFY categoriesChanged)
    Q_PROPERTY(bool publishing READ publishing NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString titleError READ titleError NOTIFY changed)
    Q_PROPERTY(QString bodyError READ bodyError NOTIFY changed)

public:
    explicit ComposeScreenState(QObject *parent = nullptr);
    ~ComposeScreenState() override;

    AuthProvider *auth() const;
    void setAuth(AuthProvider *auth);

    // The field messages, empty when the text passes. Lengths are in UTF-16
    // code units, after trimming.
    static QString validateTitle(const QString &text);
    static QString validateBody(const QString &text);

    const QList<Term> &categories() const { return m_categories; }
    QVariantList categoriesForView() const;
    bool publishing() const { return m_publishing; }
    QString error() const { return m_error; }
    QString titleError() const { return m_titleError; }
    QString bodyError() const { return m_bodyError; }

    // Once, when the screen is first shown: the user's unpublished article
    // comes back into the fields, and the sections load (a failure only
    // hides their list).
    Q_INVOKABLE void start();
    // The "نشر" action; ignored while publishing.
    Q_INVOKABLE void publish() { publishTask(); }

    QCoro::Task<void> loadCategoriesTask();
    QCoro::Task<void> publishTask();

signals:
    void authChanged();
    void fieldsChanged();
    void categoriesChanged();
    void changed();
    // The site accepted the article: the screen closes and opens it.
    void published(const Article &article);

private:
    QString user() const;
    void keepDraft() const;

    QPointer<AuthProvider> m_auth;
    QString m_title;
    QString m_body;
    qint64 m_categoryId = 0;
    QList<Term> m_categories;
    bool m_started = false;
    bool m_restored = false;  // the fields began with a kept draft
    bool m_published = false; // nothing is left to keep
    bool m_publishing = false;
    QString m_error;
    QString m_titleError;
    QString m_bodyError;
};
