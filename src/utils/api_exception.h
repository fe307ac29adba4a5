#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The one failure of the site client. `message` is a complete Arabic
// sentence ready to be shown; the text form is the message alone.
class ApiException : public std::exception
{
public:
    // `status`: the HTTP status of the answer that caused it, 0 when the
    // site did not answer (no connection, a time-out, an aborted exchange).
    explicit ApiException(QString message, int status = 0);

    const QString &message() const { return m_message; }
    QString toString() const { return m_message; }
    int status() const { return m_status; }
    // The site answered and refused the credentials (401 or 403).
    bool isRejection() const { return m_status == 401 || m_status == 403; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_status = 0;
};

// A reply whose JSON has the wrong shape (a list where an object is needed,
// a float where an integer is needed...). Distinct from ApiException, but its
// text form is still a readable Arabic sentence because screens show it.
class FormatException : public std::exception
{
public:
    // `detail` says what was wrong, for developers; it is never shown.
    explicit FormatException(QString detail);

    QString message() const;
    QString toString() const { return message(); }
    const QString &detail() const { return m_detail; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_detail;
    QByteArray m_utf8;
};

namespace ApiMessages {
inline const QString connection = QStringLiteral("تعذّر الاتصال بالخادم. تحقّق من الإنترنت.");
inline const QString unexpected = QStringLiteral("حدث خطأ غير متوقّع.");
inline const QString invalidReply = QStringLiteral("استجابة غير صالحة من الخادم.");
inline const QString badFormat = QStringLiteral("وصلت من الخادم بيانات بصيغة غير متوقّعة.");
} // namespace ApiMessages

// The text a screen shows for a caught failure: the message of an
// ApiException or FormatException, and the unexpected-error sentence for
// anything else. Call from inside a catch block.
QString errorText(std::exception_ptr error);

// Whether the failure is the site not being reached at all (no connection,
// a time-out).
bool isConnectionFailure(std::exception_ptr error);

// Whether the site answered an article's request with its own refusal (the
// post is gone, or not for this reader: 401, 403, 404, 410). That answer
// stands; any other failure (no connection, a time-out, a 5xx page, a reply
// that cannot be read) leaves the stored copy standing in for the article.
bool isSiteRefusal(std::exception_ptr error);

// The quiet bar's words over a stored copy: the site was not reached, or it
// was reached and is failing.
namespace StoredCopyMessages {
inline const QString unreachable = QStringLiteral("لا يوجد اتصال — تُعرض نسخة محفوظة");
inline const QString unavailable = QStringLiteral("الموقع لا يستجيب الآن — تُعرض نسخة محفوظة");
// The words for a failure that the stored copy stands in for.
QString forFailure(std::exception_ptr error);
} // namespace StoredCopyMessages
