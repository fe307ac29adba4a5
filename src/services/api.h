#pragma once

#include "models/article.h"
#include "models/comment.h"
#include "models/term.h"
#include "models/wp_user.h"
#include "utils/api_exception.h"
#include "services/credentials.h"
#include "utils/json.h"
#include "utils/reply_watchdog.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// A decoded answer of the site: a body declared as JSON arrives decoded,
// any other body as a JSON string holding its text.
struct ApiResponse
{
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    Json body;

    // The first header of that name (case-insensitive), or a null array.
    QByteArray header(const QByteArray &name) const;
};

// Query parameters in the order they are sent.
using ApiQuery = QList<std::pair<QString, QString>>;

struct ApiRequestOptions
{
    std::optional<Credentials> auth;
    // Sent as X-Kivora-Reader when not empty (the counter routes only).
    QString readerId;
    std::optional<Json> body;
    ApiQuery query;
};

// The filters of a list of articles; each optional one is sent only if given.
struct ApiArticleQuery
{
    int page = 1;
    int perPage = 12;
    std::optional<qint64> categoryId;
    std::optional<qint64> tagId;
    std::optional<qint64> authorId;
    QString search;

    bool operator==(const ApiArticleQuery &) const = default;
};

class ArticlesAhead;

// The only client of the site's REST interface. Every route travels in the
// "rest_route" query parameter of a request to the site's front address.
// Holds no sign-in state: callers pass credentials to each call that needs them.
class Api : public QObject
{
    Q_OBJECT

public:
    using Query = ApiQuery;
    using RequestOptions = ApiRequestOptions;
    using ArticleQuery = ApiArticleQuery;

    // Uses SiteConfig::baseUrl().
    explicit Api(QObject *parent = nullptr);
    explicit Api(const QUrl &baseUrl, QObject *parent = nullptr);
    ~Api() override;

    QUrl baseUrl() const { return m_baseUrl; }

    // How long a connection may take to be established (20 s), and how long
    // an exchange may then go without a byte in either direction (30 s).
    // Either ends the request with the connection failure. Adjustable so
    // that tests need not wait that long.
    void setConnectTimeout(std::chrono::milliseconds timeout) { m_connectTimeout = timeout; }
    std::chrono::milliseconds connectTimeout() const { return m_connectTimeout; }
    void setInactivityTimeout(std::chrono::milliseconds timeout) { m_inactivityTimeout = timeout; }
    std::chrono::milliseconds inactivityTimeout() const { return m_inactivityTimeout; }

    // The reader id sent with the counter calls: Storage::readerId() unless
    // one is set here.
    void setReaderId(const QString &id) { m_readerId = id; }
    QString readerId() const;

    // The largest reply body read; a longer one fails like a malformed one.
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }
    static constexpr qint64 defaultMaxReplyBytes = 16 * 1024 * 1024;

    QCoro::Task<ApiResponse> requestTask(QByteArray method, QString route, RequestOptions options = {});
    // Requests sent whose answers have not yet been read to the end: 0 once
    // every answer has reached whoever awaited it.
    int requestsUnderWay() const { return m_underWay; }
    static QString errorMessage(const Json &data);

    QCoro::Task<Paged<Article>> fetchArticles(ArticleQuery query = {});
    // Asks for a list of articles before the screen that shows it is built
    // (the home's first page at launch, while the window is still being
    // made). The first fetchArticles() of the same query within
    // kAheadValidity takes this answer, or its failure, instead of asking
    // again; later ones ask the site as usual.
    void fetchArticlesAhead(ArticleQuery query = {});
    static constexpr std::chrono::seconds kAheadValidity{10};
    // With a password, a protected post comes with its body.
    QCoro::Task<Article> fetchArticle(qint64 id, QString password = {});
    // All tags of a post (up to 100), in the order the embedded ones come.
    QCoro::Task<QList<Term>> fetchPostTags(qint64 postId);
    QCoro::Task<QList<Term>> fetchCategories();
    QCoro::Task<QList<WpComment>> fetchComments(qint64 postId);
    // A `parent` other than 0 posts the comment as a reply to that comment.
    QCoro::Task<WpComment> postComment(qint64 postId, QString content, std::optional<Credentials> auth = {},
                                       QString authorName = {}, QString authorEmail = {}, qint64 parent = 0);
    QCoro::Task<qint64> incrementView(qint64 id);
    QCoro::Task<qint64> react(qint64 id, QString type, bool add);
    QCoro::Task<qint64> share(qint64 id);
    QCoro::Task<AuthResult> login(QString username, QString password);
    // `register` is a C++ keyword.
    // "name" is sent exactly when a display name is given, even an empty one.
    QCoro::Task<AuthResult> registerUser(QString username, QString email, QString password,
                                         std::optional<QString> displayName = std::nullopt);
    QCoro::Task<WpUser> fetchMe(Credentials credentials);
    QCoro::Task<Article> createPost(Credentials auth, QString title, QString content, QList<qint64> categoryIds);

    static AuthResult parseAuth(const Json &data);

    // The full address a request for `route` with `query` goes to.
    QUrl addressFor(const QString &route, const Query &query) const;

private:
    QCoro::Task<Paged<Article>> fetchArticlesNow(ArticleQuery query);

    QNetworkAccessManager *m_http;
    std::shared_ptr<ArticlesAhead> m_ahead;
    QUrl m_baseUrl;
    std::chrono::milliseconds m_connectTimeout = ReplyWatchdog::defaultConnectWait;
    std::chrono::milliseconds m_inactivityTimeout = ReplyWatchdog::defaultIdleWait;
    qint64 m_maxReplyBytes = defaultMaxReplyBytes;
    int m_underWay = 0;
    QString m_readerId;
};
