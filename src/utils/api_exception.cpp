/*
 * Sorts a caught failure by rethrowing its exception_ptr and matching the type, which yields
 * either a sentence to show or a yes/no answer.
 */
#include "utils/api_exception.h"

// The bytes come from m_message, since the parameter is already moved from, and are kept so the
// pointer from what() outlives the call.
ApiException::ApiException(QString message, int status)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
    , m_status(status)
{
}

FormatException::FormatException(QString detail)
    : m_detail(std::move(detail))
    , m_utf8(ApiMessages::badFormat.toUtf8())
{
}

QString FormatException::message() const
{
    return ApiMessages::badFormat;
}

QString errorText(std::exception_ptr error)
{
    try {
        // Rethrowing a null pointer is undefined, so a null error falls through to the last
        // return.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message();
    } catch (const FormatException &e) {
        return e.message();
    } catch (...) {
    }
    return ApiMessages::unexpected;
}

bool isConnectionFailure(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Status 0 is also the constructor's default, so the text must match too.
        return e.status() == 0 && e.message() == ApiMessages::connection;
    } catch (...) {
    }
    return false;
}

bool isSiteRefusal(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        switch (e.status()) {
        case 401:
        case 403:
        case 404:
        case 410: return true;
        default: return false;
        }
    } catch (...) {
    }
    return false;
}

QString StoredCopyMessages::forFailure(std::exception_ptr error)
{
    // A 503, a FormatException or null all give unavailable.
    return isConnectionFailure(error) ? unreachable : unavailable;
}
