#include "services/api.h"

#include "services/site_config.h"
#include "services/storage.h"
#include "utils/log.h"
#include "utils/reply_watchdog.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

// QStringLiteral expands to a lambda, which GCC 12 rejects inside co_await
// expressions; the literal operators do not.
using namespace Qt::StringLiterals;

namespace {

// A reply body as the client hands it on: JSON decoded when the reply says
// it is JSON, any other body as a JSON string of its text.
struct DecodedBody
{
    // Stays null for an empty or undecodable JSON body.
    Json body;
    bool undecodable = false;
    QString problem; // why it did not decode, for the log
};

// Runs on a worker thread: touches nothing but its arguments. Shared, so
// that handing the result over copies no document.
std::shared_ptr<DecodedBody> decodeBody(const QByteArray &raw, bool declaredJson)
{
    auto decoded = std::make_shared<DecodedBody>();
    // A body of another type, such as an HTML page, becomes one JSON string, which requireObject
    // and requireList refuse later on.
    if (!declaredJson) {
        decoded->body = Json(raw.toStdString());
        return decoded;
    }
    // An empty body declared as JSON is no error here: it stays null, and the caller's converter
    // decides whether null will do.
    if (raw.trimmed().isEmpty())
        return decoded;
    try {
        decoded->body = JsonRead::parse(raw);
    } catch (const Json::parse_error &e) {
        // parse_error derives from std::exception, so its handler has to come first, or the byte
        // position would not reach the log.
        decoded->undecodable = true;
        decoded->problem = u"declared JSON, not JSON at byte %1"_s.arg(e.byte);
    } catch (const std::exception &) {
        decoded->undecodable = true;
        decoded->problem = u"declared JSON, nested deeper than %1"_s.arg(JsonRead::maxDepth);
    }
    return decoded;
}

// Whether a request may carry something that must stay with the site: the
// Authorization header, a body (a sign-in's or registration's password, a
// guest's e-mail), a protected post's password in the query. Every request
// but a plain anonymous GET counts as one.
bool carriesSecrets(const QByteArray &method, const ApiRequestOptions &options)
{
    if (method != "GET" || options.auth || options.body)
        return true;
    return std::any_of(options.query.cbegin(), options.query.cend(),
                       [](const auto &entry) { return entry.first == QLatin1String("password"); });
}

// A redirect the request was not allowed to follow: the site did not
// answer where it was asked, which reads as not reaching it.
bool isRefusedRedirect(QNetworkReply::NetworkError error, int status)
{
    return error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError
           || (status >= 300 && status < 400);
}

bool declaresJson(const QByteArray &contentType)
{
    // Parameters and case are dropped before comparing: "Application/JSON; charset=UTF-8" becomes
    // "application/json". A missing type gives an empty name and counts as not JSON.
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}

// Hands back its own argument, so that the check can stand inside a call; the reference is good
// only while `body` lives.
const Json &requireObject(const Json &body, const char *what)
{
    if (!body.is_object())
        throw FormatException(u"%1: expected a JSON object"_s.arg(QLatin1String(what)));
    return body;
}

const Json &requireList(const Json &body, const char *what)
{
    if (!body.is_array())
        throw FormatException(u"%1: expected a JSON list"_s.arg(QLatin1String(what)));
    return body;
}

template<typename Record>
QList<Record> convertList(const Json &body, const char *what)
{
    // A body that is no list throws, but an element that is no object is skipped: a list of two
    // objects with a null between them yields two records.
    QList<Record> records;
    for (const Json &element : requireList(body, what))
        if (element.is_object())
            records.append(Record::fromJson(element));
    return records;
}

Article articleFrom(const Json &body)
{
    return Article::fromJson(requireObject(body, "post"));
}

Paged<Article> pageFrom(const ApiResponse &response)
{
    Paged<Article> page;
    page.items = convertList<Article>(response.body, "posts");
    // An absent header counts as "1"; one that is not a number gives 1 too.
    bool ok = false;
    // WordPress sends the page count in a header, not in the body, which is why pageFrom takes the
    // whole response. "12" gives 12, while "many" leaves `ok` false.
    const QByteArray total = response.header("x-wp-totalpages");
    const int pages = (total.isNull() ? QByteArray("1") : total).trimmed().toInt(&ok);
    page.totalPages = ok ? pages : 1;
    return page;
}

WpComment commentFrom(const Json &body)
{
    return WpComment::fromJson(requireObject(body, "comment"));
}

WpUser userFrom(const Json &body)
{
    return WpUser::fromJson(requireObject(body, "user"));
}

Json commentBody(qint64 postId, const QString &content, bool guest, const QString &authorName,
                 const QString &authorEmail, qint64 parent)
{
    Json body = Json::object();
    body["post"] = postId;
    if (parent != 0)
        body["parent"] = parent;
    body["content"] = content.toStdString();
    if (guest) {
        body["author_name"] = authorName.toStdString();
        body["author_email"] = authorEmail.toStdString();
    }
    return body;
}

// Asks for the post to be public at once. With no category chosen the member is left out, not sent
// as an empty list, and the choice is the site's.
Json postBody(const QString &title, const QString &content, const QList<qint64> &categoryIds)
{
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["content"] = content.toStdString();
    body["status"] = "publish";
    if (!categoryIds.isEmpty()) {
        Json ids = Json::array();
        for (qint64 categoryId : categoryIds)
            ids.push_back(categoryId);
        body["categories"] = ids;
    }
    return body;
}

// Unlike the record converters, does not throw for a body that is no object: the count is then 0.
qint64 counterFrom(const Json &body, const QString &key)
{
    if (!body.is_object())
        return 0;
    return JsonRead::integer(body, key.toUtf8().constData());
}

// Converts an answer into its record. A reply of the wrong shape is logged
// with what was wrong before its FormatException reaches the caller, who
// shows only the Arabic sentence.
template<typename Convert>
auto converted(const char *operation, Convert convert) -> decltype(convert())
{
    // Only FormatException is caught: an ApiException, such as parseAuth's for a missing password,
    // passes without this log line. The bare `throw` passes on the same exception, detail
    // included.
    try {
        return convert();
    } catch (const FormatException &e) {
        qCInfo(lcApi) << operation << "got a reply of the wrong shape:" << e.detail();
        throw;
    }
}

QString id(qint64 value)
{
    return QString::number(value);
}

} // namespace

// Names are compared without regard to case, as HTTP has it, and the first match wins. A null
// result means the header is absent, which pageFrom relies on.
QByteArray ApiResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

Api::Api(QObject *parent)
    : Api(SiteConfig::baseUrl(), parent)
{
}

Api::Api(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_http(new QNetworkAccessManager(this))
    , m_baseUrl(baseUrl)
{
    // No cookies: requests carry exactly the headers this client sets.
    m_http->setCookieJar(nullptr);
    // Qt would follow a redirect to any host and copy every header there,
    // Authorization included (and a 307/308 resends the body). Nothing
    // follows one unless requestTask allows it for that request.
    m_http->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Api::~Api() = default;

// The route travels in the rest_route parameter, which WordPress understands whatever its
// permalink settings. Names and values are encoded one by one, so an '&' in a search text cannot
// split the query. The route "/wp/v2/posts" with page 2 ends in
// "/?rest_route=%2Fwp%2Fv2%2Fposts&page=2".
QUrl Api::addressFor(const QString &route, const Query &query) const
{
    QByteArray encoded = "rest_route=" + QUrl::toPercentEncoding(route);
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("rest_route"))
            continue; // would replace the route; no operation sends it
        encoded += '&' + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    // Trailing slashes go first, so a base address with or without them ends up with a single one
    // before the query.
    QByteArray base = m_baseUrl.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    return QUrl::fromEncoded(base + "/?" + encoded, QUrl::StrictMode);
}

QString Api::errorMessage(const Json &data)
{
    if (const Json *message = JsonRead::entry(data, "message")) {
        // A message that is a whole object or list is no sentence for a
        // reader but some program's dump: it goes to the log instead.
        if (message->is_structured()) {
            qCInfo(lcApi) << "error reply whose message is a JSON" << message->type_name();
            return ApiMessages::unexpected;
        }
        static const QRegularExpression tags(u"<[^>]*>"_s);
        const QString text = JsonRead::textForm(*message).remove(tags);
        // Nothing left to read (an empty message, only tags, spaces or
        // direction marks) would leave the reader with a blank error.
        const bool readable = std::any_of(text.cbegin(), text.cend(),
                                          [](QChar c) { return !c.isSpace() && c.category() != QChar::Other_Format; });
        return readable ? text : ApiMessages::unexpected;
    }
    return ApiMessages::unexpected;
}

QCoro::Task<ApiResponse> Api::requestTask(QByteArray method, QString route, RequestOptions options)
{
    ++m_underWay;
    const auto ended = qScopeGuard([client = QPointer<Api>(this)] {
        if (client)
            --client->m_underWay;
    });
    QNetworkRequest request(addressFor(route, options.query));
    request.setRawHeader("Accept", "application/json");
    if (options.auth)
        request.setRawHeader("Authorization", options.auth->header());
    if (!options.readerId.isEmpty())
        request.setRawHeader("X-Kivora-Reader", options.readerId.toLatin1());
    QByteArray payload;
    if (options.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = JsonRead::serialize(*options.body);
    }
    // The watchdog below times the exchange, not Qt.
    request.setTransferTimeout(0);
    // A request with credentials or a password follows no redirect at all:
    // the site answers its routes at its front address, and even within its
    // origin a redirect would hand the secret to an address the site did not
    // mean for it (and Qt turns a redirected POST into a GET without its
    // body). An anonymous read follows one within the origin only: the
    // answer must still come from the site, not from another host.
    const bool secret = carriesSecrets(method, options);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         secret ? QNetworkRequest::ManualRedirectPolicy : QNetworkRequest::SameOriginRedirectPolicy);

    QPointer<Api> self(this);
    QPointer<QNetworkReply> reply;
    if (method == "GET" && !options.body)
        reply = m_http->get(request);
    else if (options.body)
        reply = m_http->sendCustomRequest(request, method, payload);
    else
        reply = m_http->sendCustomRequest(request, method);

    const QPointer<ReplyWatchdog> watchdog = new ReplyWatchdog(reply, m_connectTimeout, m_inactivityTimeout);
    // A reply announced or arriving larger than the limit is dropped unread.
    bool tooLarge = false;
    const qint64 limit = m_maxReplyBytes;
    QNetworkReply *const exchange = reply.data();
    QObject::connect(exchange, &QNetworkReply::downloadProgress, exchange,
                     [&tooLarge, limit, exchange](qint64 received, qint64 total) {
                         if (tooLarge || (received <= limit && total <= limit))
                             return;
                         tooLarge = true;
                         QMetaObject::invokeMethod(exchange, &QNetworkReply::abort, Qt::QueuedConnection);
                     });

    if (!reply->isFinished())
        co_await reply.data();
    if (!self || !reply)
        throw ApiException(ApiMessages::unexpected);

    // Everything needed is taken from the reply before it goes, so that
    // nothing touches it (or this client) while the body is decoded.
    const bool timedOut = watchdog && watchdog->fired();
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool declaredJson = declaresJson(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    const QUrl redirectTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    ApiResponse response;
    QByteArray raw;
    if (!timedOut && !tooLarge && statusAttribute.isValid()) {
        response.status = statusAttribute.toInt();
        for (const auto &pair : reply->rawHeaderPairs())
            response.headers.append({pair.first, pair.second});
        // What has arrived, up to one byte past the limit: a read of the
        // limit itself would set aside that much for every reply.
        raw = reply->read(std::min(limit + 1, reply->bytesAvailable()));
    }
    reply->deleteLater();

    if (timedOut) {
        qCInfo(lcApi) << method << route << "gave up: no progress within the time-out";
        throw ApiException(ApiMessages::connection);
    }
    if (isRefusedRedirect(error, statusAttribute.toInt())) {
        // Where it pointed, without what it carried along.
        qCInfo(lcApi) << method << route << "status" << statusAttribute.toInt() << error
                      << (secret ? "redirect not followed (credentials) to" : "redirect not followed to")
                      << redirectTarget.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                             .toDisplayString();
        throw ApiException(ApiMessages::connection);
    }
    if (tooLarge || raw.size() > limit) {
        qCInfo(lcApi) << method << route << "dropped: the reply exceeds" << limit << "bytes";
        throw ApiException(ApiMessages::unexpected, response.status);
    }
    if (!statusAttribute.isValid()) {
        qCInfo(lcApi) << method << route << "failed without an answer:" << error;
        if (isConnectionError(error))
            throw ApiException(ApiMessages::connection);
        throw ApiException(errorMessage(Json()));
    }

    const std::shared_ptr<DecodedBody> decoded = co_await QtConcurrent::run(decodeBody, std::move(raw), declaredJson);
    if (!decoded->problem.isEmpty())
        qCInfo(lcApi) << method << route << "status" << response.status << decoded->problem;
    response.body = std::move(decoded->body);

    if (response.status >= 400) {
        qCInfo(lcApi) << method << route << "refused with status" << response.status;
        throw ApiException(errorMessage(response.body), response.status);
    }
    if (decoded->undecodable)
        throw ApiException(ApiMessages::unexpected, response.status);
    co_return response;
}

// Note: GCC 12 miscompiles braced initializer lists inside co_await
// expressions, so every request's options are built in a local first.

// A list asked for ahead of its screen, until that screen takes it.
class ArticlesAhead : public QObject
{
    Q_OBJECT

public:
    ApiArticleQuery query;
    // Started as the request is sent, so the age that fetchArticles checks includes the time the
    // answer took.
    QElapsedTimer started;
    bool done = false;
    // Either this or `error` is set before `done` turns true.
    std::optional<Paged<Article>> result;
    std::exception_ptr error;

signals:
    // fetchArticles awaits this through qCoro. The signal makes the class need Q_OBJECT, and so
    // the moc include at the end, as it is declared in a source file.
    void finished();
};

// Starts the request and returns without its answer. A second call replaces the record in m_ahead;
// the earlier request runs on with its own reference, and its answer goes unused unless it was
// already taken.
void Api::fetchArticlesAhead(ArticleQuery query)
{
    auto ahead = std::make_shared<ArticlesAhead>();
    ahead->query = query;
    ahead->started.start();
    m_ahead = ahead;
    // The coroutine's frame holds the record; the client is not touched once
    // the request has ended (a client gone meanwhile ends it with a failure).
    [](Api *api, std::shared_ptr<ArticlesAhead> ahead) -> QCoro::Task<void> {
        // Both pointers are parameters, not captures: captures live in the closure, which is gone
        // at the end of this statement, while parameters are copied into the coroutine's frame and
        // last through the wait.
        try {
            ahead->result = co_await api->fetchArticlesNow(ahead->query);
        } catch (...) {
            ahead->error = std::current_exception();
        }
        // Set after the outcome and before the signal, so whoever sees `done` or is woken by the
        // signal finds the outcome in place.
        ahead->done = true;
        emit ahead->finished();
    }(this, ahead);
}

QCoro::Task<Paged<Article>> Api::fetchArticles(ArticleQuery q)
{
    if (m_ahead && std::chrono::milliseconds(m_ahead->started.elapsed()) >= kAheadValidity)
        m_ahead.reset(); // too old to stand for an answer now
    std::shared_ptr<ArticlesAhead> ahead;
    // Moved out of m_ahead, so one early answer serves one request and a later refresh asks the
    // site again. A different query leaves the record where it is.
    if (m_ahead && m_ahead->query == q)
        ahead = std::exchange(m_ahead, nullptr);
    if (!ahead)
        co_return co_await fetchArticlesNow(std::move(q));
    // The signal comes once, so waiting for it after the request has ended would not return. The
    // local pointer keeps the record alive meanwhile.
    if (!ahead->done)
        co_await qCoro(ahead.get(), &ArticlesAhead::finished);
    // A failure of the early request becomes the taker's own; no second request is made. Without
    // an error `result` is set, so it can be dereferenced.
    if (ahead->error)
        std::rethrow_exception(ahead->error);
    co_return *ahead->result;
}

QCoro::Task<Paged<Article>> Api::fetchArticlesNow(ArticleQuery q)
{
    // Decides the order as well as the last parameter: WordPress accepts `relevance` only along
    // with a search term. Without a search, page 2 of category 7 asks for page=2, orderby=date and
    // categories=7, besides per_page and _embed.
    const bool searching = !q.search.isEmpty();
    RequestOptions options;
    options.query.append({u"page"_s, QString::number(q.page)});
    options.query.append({u"per_page"_s, QString::number(q.perPage)});
    // Has WordPress put linked records, such as the author and the featured image, into the same
    // answer, which saves further requests.
    options.query.append({u"_embed"_s, u"1"_s});
    options.query.append({u"orderby"_s, searching ? u"relevance"_s : u"date"_s});
    if (q.categoryId)
        options.query.append({u"categories"_s, id(*q.categoryId)});
    if (q.tagId)
        options.query.append({u"tags"_s, id(*q.tagId)});
    if (q.authorId)
        options.query.append({u"author"_s, id(*q.authorId)});
    if (searching)
        options.query.append({u"search"_s, q.search});

    const ApiResponse response = co_await requestTask("GET"_ba, u"/wp/v2/posts"_s, options);
    auto result = converted("fetchArticles", [&response] { return pageFrom(response); });
    co_return result;
}

QCoro::Task<Article> Api::fetchArticle(qint64 postId, QString password)
{
    RequestOptions options;
    options.query.append({u"_embed"_s, u"1"_s});
    // WordPress withholds the content of a protected post unless its password comes along; for
    // other posts the parameter is left out.
    if (!password.isEmpty())
        options.query.append({u"password"_s, password});
    const ApiResponse response = co_await requestTask("GET"_ba, u"/wp/v2/posts/"_s + id(postId), options);
    auto result = converted("fetchArticle", [&response] { return articleFrom(response.body); });
    co_return result;
}

QCoro::Task<QList<Term>> Api::fetchPostTags(qint64 postId)
{
    RequestOptions options;
    options.query.append({u"post"_s, id(postId)});
    // 100 is the most WordPress gives per page, and no second page is asked for, so tags past the
    // hundredth are not returned. fetchCategories and fetchComments are bounded in the same way.
    options.query.append({u"per_page"_s, u"100"_s});
    const ApiResponse response = co_await requestTask("GET"_ba, u"/wp/v2/tags"_s, options);
    co_return convertList<Term>(response.body, "tags");
}

QCoro::Task<QList<Term>> Api::fetchCategories()
{
    RequestOptions options;
    options.query.append({u"per_page"_s, u"100"_s});
    // The largest sections come first, so if there are more than 100, the smallest are the ones
    // left out.
    options.query.append({u"orderby"_s, u"count"_s});
    options.query.append({u"order"_s, u"desc"_s});
    options.query.append({u"hide_empty"_s, u"true"_s});
    const ApiResponse response = co_await requestTask("GET"_ba, u"/wp/v2/categories"_s, options);
    auto result = converted("fetchCategories", [&response] { return convertList<Term>(response.body, "categories"); });
    co_return result;
}

QCoro::Task<QList<WpComment>> Api::fetchComments(qint64 postId)
{
    RequestOptions options;
    options.query.append({u"post"_s, id(postId)});
    options.query.append({u"per_page"_s, u"100"_s});
    options.query.append({u"orderby"_s, u"date"_s});
    options.query.append({u"order"_s, u"asc"_s});
    const ApiResponse response = co_await requestTask("GET"_ba, u"/wp/v2/comments"_s, options);
    auto result = converted("fetchComments", [&response] { return convertList<WpComment>(response.body, "comments"); });
    co_return result;
}

QCoro::Task<WpComment> Api::postComment(qint64 postId, QString content, std::optional<Credentials> auth,
                                        QString authorName, QString authorEmail, qint64 parent)
{
    RequestOptions options;
    options.auth = auth;
    options.body = commentBody(postId, content, !auth, authorName, authorEmail, parent);
    const ApiResponse response = co_await requestTask("POST"_ba, u"/wp/v2/comments"_s, options);
    auto result = converted("postComment", [&response] { return commentFrom(response.body); });
    co_return result;
}

QString Api::readerId() const
{
    return m_readerId.isEmpty() ? Storage::readerId() : m_readerId;
}

QCoro::Task<qint64> Api::incrementView(qint64 postId)
{
    RequestOptions options;
    options.readerId = readerId();
    const ApiResponse response = co_await requestTask("POST"_ba, u"/kivora/v1/view/"_s + id(postId), options);
    auto result = converted("incrementView", [&response] { return counterFrom(response.body, u"views"_s); });
    co_return result;
}

QCoro::Task<qint64> Api::react(qint64 postId, QString type, bool add)
{
    RequestOptions options;
    options.query.append({u"type"_s, type});
    options.query.append({u"action"_s, add ? u"add"_s : u"remove"_s});
    options.readerId = readerId();
    const ApiResponse response = co_await requestTask("POST"_ba, u"/kivora/v1/react/"_s + id(postId), options);
    auto result = converted("react", [&response, &type] { return counterFrom(response.body, type); });
    co_return result;
}

QCoro::Task<qint64> Api::share(qint64 postId)
{
    RequestOptions options;
    options.readerId = readerId();
    const ApiResponse response = co_await requestTask("POST"_ba, u"/kivora/v1/share/"_s + id(postId), options);
    auto result = converted("share", [&response] { return counterFrom(response.body, u"shares"_s); });
    co_return result;
}

// Builds the session from the reply alone: the site's form of the user name and the application
// password it issued, not what was typed. A missing password throws ApiException, a missing or
// malformed user FormatException.
AuthResult Api::parseAuth(const Json &data)
{
    const Json *appPassword = JsonRead::entry(data, "app_password");
    if (!appPassword)
        throw ApiException(ApiMessages::invalidReply);
    // On a value that is no object find() returns end(), so this one test covers that case too.
    const auto user = data.find("user");
    if (user == data.end() || !user->is_object())
        throw FormatException(u"sign-in reply: 'user' must be an object"_s);
    AuthResult result;
    result.user = WpUser::fromJson(*user);
    result.credentials = Credentials{result.user.username, JsonRead::textForm(*appPassword)};
    return result;
}

// The typed password goes into this request's body, while the credentials returned hold the
// application password.
QCoro::Task<AuthResult> Api::login(QString username, QString password)
{
    RequestOptions options;
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    options.body = std::move(body);
    const ApiResponse response = co_await requestTask("POST"_ba, u"/kivora/v1/login"_s, options);
    auto result = converted("login", [&response] { return parseAuth(response.body); });
    co_return result;
}

QCoro::Task<AuthResult> Api::registerUser(QString username, QString email, QString password,
                                          std::optional<QString> displayName)
{
    RequestOptions options;
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    // No display name leaves the member out; an optional that holds an empty string would still be
    // sent.
    if (displayName)
        body["name"] = displayName->toStdString();
    options.body = std::move(body);
    const ApiResponse response = co_await requestTask("POST"_ba, u"/kivora/v1/register"_s, options);
    auto result = converted("registerUser", [&response] { return parseAuth(response.body); });
    co_return result;
}

QCoro::Task<WpUser> Api::fetchMe(Credentials credentials)
{
    RequestOptions options;
    options.auth = credentials;
    // This context makes WordPress include fields kept from the public, such as the e-mail
    // address, and it is granted only with valid credentials.
    options.query.append({u"context"_s, u"edit"_s});
    const ApiResponse response = co_await requestTask("GET"_ba, u"/wp/v2/users/me"_s, options);
    auto result = converted("fetchMe", [&response] { return userFrom(response.body); });
    co_return result;
}

QCoro::Task<Article> Api::createPost(Credentials auth, QString title, QString content, QList<qint64> categoryIds)
{
    RequestOptions options;
    options.auth = auth;
    options.body = postBody(title, content, categoryIds);
    // With _embed the created post comes back with its linked records, as in fetchArticle, so
    // articleFrom reads the same shape in both.
    options.query.append({u"_embed"_s, u"1"_s});
    const ApiResponse response = co_await requestTask("POST"_ba, u"/wp/v2/posts"_s, options);
    auto result = converted("createPost", [&response] { return articleFrom(response.body); });
    co_return result;
}

#include "api.moc"
