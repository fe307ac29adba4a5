#include "services/api.h"

#include "services/site_config.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

// QStringLiteral expands to a lambda, which GCC 12 rejects inside co_await
// expressions; the literal operators do not.
using namespace Qt::StringLiterals;

namespace {

bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

bool declaresJson(const QByteArray &contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime.endsWith("+json") || mime == "text/json";
}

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
                 const QString &authorEmail)
{
    Json body = Json::object();
    body["post"] = postId;
    body["content"] = content.toStdString();
    if (guest) {
        body["author_name"] = authorName.toStdString();
        body["author_email"] = authorEmail.toStdString();
    }
    return body;
}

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

qint64 counterFrom(const Json &body, const QString &key)
{
    if (!body.is_object())
        return 0;
    return JsonRead::integer(body, key.toUtf8().constData());
}

QString id(qint64 value)
{
    return QString::number(value);
}

} // namespace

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
}

Api::~Api() = default;

QUrl Api::_addressFor(const QString &route, const Query &query) const
{
    QByteArray encoded = "rest_route=" + QUrl::toPercentEncoding(route);
    for (const auto &[key, value] : query) {
        if (key == QLatin1String("rest_route"))
            continue; // would replace the route; no operation sends it
        encoded += '&' + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QByteArray base = m_baseUrl.toEncoded();
    while (base.endsWith('/'))
        base.chop(1);
    return QUrl::fromEncoded(base + "/?" + encoded, QUrl::StrictMode);
}

QString Api::_errorMessage(const Json &data)
{
    if (const Json *message = JsonRead::entry(data, "message")) {
        static const QRegularExpression tags(u"<[^>]*>"_s);
        return JsonRead::textForm(*message).remove(tags);
    }
    return ApiMessages::unexpected;
}

QCoro::Task<ApiResponse> Api::_request(QByteArray method, QString route, RequestOptions options)
{
    QNetworkRequest request(_addressFor(route, options.query));
    request.setRawHeader("Accept", "application/json");
    if (options.auth)
        request.setRawHeader("Authorization", options.auth->header());
    QByteArray payload;
    if (options.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        payload = JsonRead::serialize(*options.body);
    }
    // Transfers are never timed out; only the connection is (below).
    request.setTransferTimeout(0);

    QPointer<Api> self(this);
    QPointer<QNetworkReply> reply;
    if (method == "GET" && !options.body)
        reply = m_http->get(request);
    else if (options.body)
        reply = m_http->sendCustomRequest(request, method, payload);
    else
        reply = m_http->sendCustomRequest(request, method);

    // The connect time-out: armed until the request has gone out on an
    // established connection, or anything of the answer has arrived.
    bool connectTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    const auto connected = [&connectTimer] { connectTimer.stop(); };
    QObject::connect(reply.data(), &QNetworkReply::requestSent, &connectTimer, connected);
    QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, &connectTimer, connected);
    QObject::connect(reply.data(), &QNetworkReply::readyRead, &connectTimer, connected);
    QObject::connect(&connectTimer, &QTimer::timeout, reply.data(), [&connectTimedOut, reply] {
        connectTimedOut = true;
        if (reply)
            reply->abort();
    });
    connectTimer.start(m_connectTimeout);

    if (!reply->isFinished())
        co_await reply.data();
    connectTimer.stop();
    if (!self || !reply)
        throw ApiException(ApiMessages::unexpected);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> cleanup(
        reply.data(), [](QNetworkReply *r) { r->deleteLater(); });

    if (connectTimedOut)
        throw ApiException(ApiMessages::connection);
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        if (isConnectionFailure(reply->error()))
            throw ApiException(ApiMessages::connection);
        throw ApiException(_errorMessage(Json()));
    }

    ApiResponse response;
    response.status = statusAttribute.toInt();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    const QByteArray raw = reply->readAll();
    bool undecodable = false;
    if (declaresJson(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray())) {
        if (!raw.trimmed().isEmpty()) {
            try {
                response.body = JsonRead::parse(raw);
            } catch (const std::exception &) {
                // A body that claims to be JSON but is not fails the exchange.
                undecodable = true;
            }
        }
    } else {
        response.body = Json(raw.toStdString());
    }

    if (response.status >= 400)
        throw ApiException(_errorMessage(undecodable ? Json() : response.body));
    if (undecodable)
        throw ApiException(ApiMessages::unexpected);
    co_return response;
}

// Note: GCC 12 miscompiles braced initializer lists inside co_await
// expressions, so every request's options are built in a local first.

QCoro::Task<Paged<Article>> Api::fetchArticles(ArticleQuery q)
{
    const bool searching = !q.search.isEmpty();
    RequestOptions options;
    options.query.append({u"page"_s, QString::number(q.page)});
    options.query.append({u"per_page"_s, QString::number(q.perPage)});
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

    const ApiResponse response = co_await _request("GET"_ba, u"/wp/v2/posts"_s, options);
    co_return pageFrom(response);
}

QCoro::Task<Article> Api::fetchArticle(qint64 postId, QString password)
{
    RequestOptions options;
    options.query.append({u"_embed"_s, u"1"_s});
    if (!password.isEmpty())
        options.query.append({u"password"_s, password});
    const ApiResponse response = co_await _request("GET"_ba, u"/wp/v2/posts/"_s + id(postId), options);
    co_return articleFrom(response.body);
}

QCoro::Task<QList<Term>> Api::fetchPostTags(qint64 postId)
{
    RequestOptions options;
    options.query.append({u"post"_s, id(postId)});
    options.query.append({u"per_page"_s, u"100"_s});
    const ApiResponse response = co_await _request("GET"_ba, u"/wp/v2/tags"_s, options);
    co_return convertList<Term>(response.body, "tags");
}

QCoro::Task<QList<Term>> Api::fetchCategories()
{
    RequestOptions options;
    options.query.append({u"per_page"_s, u"100"_s});
    options.query.append({u"orderby"_s, u"count"_s});
    options.query.append({u"order"_s, u"desc"_s});
    options.query.append({u"hide_empty"_s, u"true"_s});
    const ApiResponse response = co_await _request("GET"_ba, u"/wp/v2/categories"_s, options);
    co_return convertList<Term>(response.body, "categories");
}

QCoro::Task<QList<WpComment>> Api::fetchComments(qint64 postId)
{
    RequestOptions options;
    options.query.append({u"post"_s, id(postId)});
    options.query.append({u"per_page"_s, u"100"_s});
    options.query.append({u"orderby"_s, u"date"_s});
    options.query.append({u"order"_s, u"asc"_s});
    const ApiResponse response = co_await _request("GET"_ba, u"/wp/v2/comments"_s, options);
    co_return convertList<WpComment>(response.body, "comments");
}

QCoro::Task<WpComment> Api::postComment(qint64 postId, QString content, std::optional<Credentials> auth,
                                        QString authorName, QString authorEmail)
{
    RequestOptions options;
    options.auth = auth;
    options.body = commentBody(postId, content, !auth, authorName, authorEmail);
    const ApiResponse response = co_await _request("POST"_ba, u"/wp/v2/comments"_s, options);
    co_return commentFrom(response.body);
}

QCoro::Task<qint64> Api::incrementView(qint64 postId)
{
    const ApiResponse response = co_await _request("POST"_ba, u"/kivora/v1/view/"_s + id(postId), RequestOptions());
    co_return counterFrom(response.body, u"views"_s);
}

QCoro::Task<qint64> Api::react(qint64 postId, QString type, bool add)
{
    RequestOptions options;
    options.query.append({u"type"_s, type});
    options.query.append({u"action"_s, add ? u"add"_s : u"remove"_s});
    const ApiResponse response = co_await _request("POST"_ba, u"/kivora/v1/react/"_s + id(postId), options);
    co_return counterFrom(response.body, type);
}

QCoro::Task<qint64> Api::share(qint64 postId)
{
    const ApiResponse response = co_await _request("POST"_ba, u"/kivora/v1/share/"_s + id(postId), RequestOptions());
    co_return counterFrom(response.body, u"shares"_s);
}

AuthResult Api::_parseAuth(const Json &data)
{
    const Json *appPassword = JsonRead::entry(data, "app_password");
    if (!appPassword)
        throw ApiException(ApiMessages::invalidReply);
    const auto user = data.find("user");
    if (user == data.end() || !user->is_object())
        throw FormatException(u"sign-in reply: 'user' must be an object"_s);
    AuthResult result;
    result.user = WpUser::fromJson(*user);
    result.credentials = Credentials{result.user.username, JsonRead::textForm(*appPassword)};
    return result;
}

QCoro::Task<AuthResult> Api::login(QString username, QString password)
{
    RequestOptions options;
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    options.body = std::move(body);
    const ApiResponse response = co_await _request("POST"_ba, u"/kivora/v1/login"_s, options);
    co_return _parseAuth(response.body);
}

QCoro::Task<AuthResult> Api::registerUser(QString username, QString email, QString password,
                                          std::optional<QString> displayName)
{
    RequestOptions options;
    Json body = Json::object();
    body["username"] = username.toStdString();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    if (displayName)
        body["name"] = displayName->toStdString();
    options.body = std::move(body);
    const ApiResponse response = co_await _request("POST"_ba, u"/kivora/v1/register"_s, options);
    co_return _parseAuth(response.body);
}

QCoro::Task<WpUser> Api::fetchMe(Credentials credentials)
{
    RequestOptions options;
    options.auth = credentials;
    options.query.append({u"context"_s, u"edit"_s});
    const ApiResponse response = co_await _request("GET"_ba, u"/wp/v2/users/me"_s, options);
    co_return userFrom(response.body);
}

QCoro::Task<Article> Api::createPost(Credentials auth, QString title, QString content, QList<qint64> categoryIds)
{
    RequestOptions options;
    options.auth = auth;
    options.body = postBody(title, content, categoryIds);
    options.query.append({u"_embed"_s, u"1"_s});
    const ApiResponse response = co_await _request("POST"_ba, u"/wp/v2/posts"_s, options);
    co_return articleFrom(response.body);
}
