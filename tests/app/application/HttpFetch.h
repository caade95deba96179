#pragma once
// One HTTP GET from a test, with the event loop running meanwhile, so that
// a server of the same process answers too.
#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace venalto::test {

struct Fetched {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Status 0: no answer within 20 s. Never through a proxy.
inline Fetched fetch(const QUrl &url)
{
    QNetworkAccessManager net;
    net.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = net.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    if (reply->isFinished()) {
        f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        f.contentType = reply->rawHeader("Content-Type");
        f.body = reply->readAll();
    }
    delete reply;
    return f;
}

} // namespace venalto::test
