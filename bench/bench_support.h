#pragma once

// Small pieces the benchmarks share.

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <algorithm>
#include <vector>

// The middle value; 0 for none.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// A GET that has its answer when it returns: the body, or an empty one with
// `error` (when given) saying why.
inline QByteArray fetchNow(QNetworkAccessManager &network, const QNetworkRequest &request, QString *error = nullptr)
{
    QNetworkReply *reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        if (error)
            *error = reply->errorString();
        return {};
    }
    return reply->readAll();
}
