#pragma once

#include "models/notification_prefs.h"
#include "models/wp_user.h"
#include "services/credentials.h"

#include <QString>
#include <QCoroTask>
#include <optional>

class QSettings;
class QUrl;

// The app's only access to local persistent state: plain preferences in
// QSettings, and the signed-in user's credentials in the platform's protected
// credential store (Secret Service, Windows Credential Manager) through
// QtKeychain. Reads are synchronous; writes take effect at once and persist
// in the background. There is never a plaintext fallback for credentials:
// without a reachable credential store they hold for the run only.
//
// A sign-in belongs to the site that issued it: the credentials (and the
// profile last confirmed) are filed under the site's origin, one entry per
// site, and are read, written and erased for one site only. A run against
// another site neither sees nor touches them. An entry written before sites
// had entries of their own counts for the built-in site alone (the site the
// program was built for, where it ran unless told otherwise).
class Storage
{
public:
    // Opens the preferences store and, for `site`, starts reading the
    // stored credentials in the background: preferences can be read at
    // once, credentials once credentialsRead() has completed. Nothing waits
    // on the credential store (a D-Bus service that may be slow to answer)
    // before the first window.
    static void open(const QUrl &site);
    static void open();
    // Reads the credentials stored for `site` unless this run has them.
    static QCoro::Task<void> credentialsRead(const QUrl &site);
    // open(), then the credentials read for `site` when one is given.
    static QCoro::Task<void> init(const QUrl &site);
    static QCoro::Task<void> init();
    // Waits (bounded) for background writes to reach their stores; used at
    // shutdown and by tests.
    static QCoro::Task<void> flush();
    // Closes the stores (tests reopen them with init()).
    static void close();
    static bool isOpen();

    // What is stored for `site` (by its origin); none for an address
    // without a host.
    static std::optional<Credentials> credentials(const QUrl &site);
    static void setCredentials(const QUrl &site, const std::optional<Credentials> &value);
    // Erases the credentials of every site this run has read or written,
    // and the entry of the earlier format: nobody signed in anywhere.
    static void forgetAllCredentials();
    // Whether the protected credential store answered a read.
    static bool credentialStoreAvailable();

    // The public profile (id, names, picture, roles) of the user signed in
    // at `site`, as the site last confirmed it, so that an offline start can
    // show who is signed in. Plain preferences: it holds nothing secret.
    static std::optional<WpUser> lastUser(const QUrl &site);
    static void setLastUser(const QUrl &site, const std::optional<WpUser> &user);

    static QString themeMode();
    static void setThemeMode(const QString &mode);

    static QString radioVoice();
    static void setRadioVoice(const QString &voice);

    // A random id for this installation, made on first use and kept: the
    // site counts a reader's view, share or reaction once by it. Unrelated to
    // the machine and the account; empty while the preferences are closed.
    static QString readerId();

    static std::optional<QString> reactionFor(qint64 articleId);
    static void setReaction(qint64 articleId, const std::optional<QString> &kind);

    static qint64 dismissedBreakingId();
    static void setDismissedBreakingId(qint64 id);

    // What the reader wrote and has not sent, kept across quits: a comment
    // per article (with a guest's name and e-mail), the oldest going first
    // beyond maxCommentDrafts; and the one article being written, with the
    // user it is written as. Setting a draft without text removes it.
    struct CommentDraft
    {
        QString text;
        QString name;
        QString email;
        // The comment it answers, when it is a reply (0: the article).
        qint64 replyToId = 0;
        QString replyToName;
        bool operator==(const CommentDraft &) const = default;
    };
    static std::optional<CommentDraft> commentDraft(qint64 articleId);
    static void setCommentDraft(qint64 articleId, const CommentDraft &draft);
    static constexpr int maxCommentDrafts = 20;
    struct ArticleDraft
    {
        QString user;
        QString title;
        QString body;
        qint64 categoryId = 0;
        bool operator==(const ArticleDraft &) const = default;
    };
    static std::optional<ArticleDraft> articleDraft();
    static void setArticleDraft(const ArticleDraft &draft);

    // The main window's place at the end of the last run (see
    // WindowPlacement); empty when none is stored.
    static QString windowPlacement();
    static void setWindowPlacement(const QString &placement);

    // The article text size as a step from the default (0); kept within
    // [minReadingTextStep, maxReadingTextStep].
    static int readingTextStep();
    static void setReadingTextStep(int step);
    static constexpr int minReadingTextStep = -2;
    static constexpr int maxReadingTextStep = 4;

    // The reader's own wish for less motion, beside the desktop's; off
    // unless stored "true".
    static bool reducedMotion();
    static void setReducedMotion(bool reduced);

    static qint64 lastNotifiedId();
    static void setLastNotifiedId(qint64 id);

    // The default record when nothing is stored or the stored text cannot
    // be read as preferences.
    static NotificationPrefs notificationPrefs();
    static void setNotificationPrefs(const NotificationPrefs &prefs);

    // The keychain service name; tests use their own.
    static void setKeychainService(const QString &service);

    static const QString defaultThemeMode;
    static const QString defaultRadioVoice;
};
