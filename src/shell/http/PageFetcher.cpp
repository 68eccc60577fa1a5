/*
 * Fetches pages over Qt Network and hands each result to a callback. Body parts are gathered as
 * they arrive, and the finished signal, which also follows an error or an abort, makes the single
 * call to Done. Destroying the fetcher first silences the replies still running.
 */
#include "shell/http/PageFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>
#include <utility>

namespace ombrel {
namespace {

class TNetworkPageFetcher : public IPageFetcher {
public:
    // This proxy setting holds for the whole process, not just for this manager.
    TNetworkPageFetcher() { QNetworkProxyFactory::setUseSystemConfiguration(true); }
    // Replies still running go with the manager; their callers must not hear from them.
    ~TNetworkPageFetcher() override
    {
        for (QNetworkReply* reply : FManager.findChildren<QNetworkReply*>())
            reply->disconnect();
    }

    void Fetch(const std::string& url, std::size_t maxBytes, int timeoutMs,
               std::function<void(bool received, const std::string& body)> done) override
    {
        QNetworkRequest request(QUrl(QString::fromStdString(url)));
        // Counts the time without any transfer, so a slow page that keeps sending is not cut off.
        request.setTransferTimeout(timeoutMs);
        QNetworkReply* reply = FManager.get(request);
        // Shared by the two handlers below, which run after Fetch has returned.
        auto body = std::make_shared<std::string>();
        auto tooLarge = std::make_shared<bool>(false);
        QObject::connect(reply, &QIODevice::readyRead, reply, [reply, body, tooLarge, maxBytes] {
            const QByteArray part = reply->readAll();
            // With a limit of 100 and 90 bytes held, a part of 20 stops the fetch, while a part of
            // 10 still fits. The flag is set before abort(), which itself emits finished.
            if (body->size() + static_cast<std::size_t>(part.size()) > maxBytes) {
                *tooLarge = true;
                reply->abort();
                return;
            }
            body->append(part.constData(), static_cast<std::size_t>(part.size()));
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, tooLarge, done = std::move(done)] {
            reply->deleteLater();
            if (!*tooLarge) {
                const QByteArray rest = reply->readAll();
                body->append(rest.constData(), static_cast<std::size_t>(rest.size()));
            }
            // A status means the server answered; a 404 page is still a page.
            const bool received = !*tooLarge && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                                  reply->error() != QNetworkReply::OperationCanceledError &&
                                  reply->error() != QNetworkReply::TimeoutError;
            // A reply that was cancelled or timed out may already carry a status, which is why the
            // error is tested as well. A failure passes an empty body, not a partial one.
            done(received, received ? *body : std::string());
        });
    }

private:
    // Its replies go with it, unfinished ones aborted without a call back.
    QNetworkAccessManager FManager;
};

} // namespace
} // namespace ombrel

// The caller owns the new fetcher; TUpdateChecker keeps it in a unique_ptr.
ombrel::IPageFetcher* OmbrelCreatePageFetcher()
{
    return new ombrel::TNetworkPageFetcher();
}
