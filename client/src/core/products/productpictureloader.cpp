/*
 * Fetches product pictures over the network, decodes them on the thread pool and hands them out
 * from memory under the URL text the caller gave. A first ask goes from picture() through fetch(),
 * onFinished() and a worker running decode() back to onDecoded(), which stores the result and
 * signals it. The sets of loading and failed texts keep a text from being requested twice at once
 * or again after a failure; nothing here takes a text out of the failed set.
 */
#include "core/products/productpictureloader.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>

#include "core/net/httpclient.h"
#include "core/support/nulltext.h"

namespace {

constexpr qint64 kDiskCacheBytes = 100LL * 1024 * 1024;
// The cost limit of the memory cache, counted in decoded bytes: a 480 x 480 picture at 4 bytes a
// pixel costs 921600, so 72 of them fit.
constexpr int kMemoryBudgetBytes = 64 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30000;

// Keeps nothing and gives nothing: a picture request never carries a cookie.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Shrinks while reading and keeps the proportions: 1920 x 1080 becomes 480 x 270, and a picture
// within the limit on both sides is not enlarged. Bytes that cannot be read give a null image,
// which onDecoded() takes as a failure.
QImage decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > ProductPictureLoader::kMaxSide || size.height() > ProductPictureLoader::kMaxSide))
        reader.setScaledSize(
            size.scaled(ProductPictureLoader::kMaxSide, ProductPictureLoader::kMaxSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

ProductPictureLoader::ProductPictureLoader(const QString &cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_cacheDirectory(cacheDirectory)
    , m_pictures(kMemoryBudgetBytes)
{
    if (m_cacheDirectory.isEmpty())
        m_cacheDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
            + QStringLiteral("/product-pictures");
    QDir().mkpath(m_cacheDirectory);
    auto *cache = new QNetworkDiskCache(m_manager);
    cache->setCacheDirectory(m_cacheDirectory);
    cache->setMaximumCacheSize(kDiskCacheBytes);
    m_manager->setCache(cache);
    m_manager->setCookieJar(new NoCookieJar(m_manager));
    m_manager->setTransferTimeout(kTransferTimeoutMs);
}

ProductPictureLoader::~ProductPictureLoader() = default;

ProductPictureLoader &ProductPictureLoader::instance()
{
    // Never deleted, so the loader is not torn down at exit after the application object is gone.
    static ProductPictureLoader *loader = new ProductPictureLoader;
    return *loader;
}

QUrl ProductPictureLoader::pictureUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (isEmptyOrNullText(trimmed))
        return {};
    QUrl url(trimmed);
    // "/img/a.png" is resolved against the service root; "img/a.png" stays without a scheme and is
    // refused below.
    if (url.isRelative() && trimmed.startsWith(QLatin1Char('/')))
        url = HttpClient::instance().serviceRootUrl().resolved(url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

QImage ProductPictureLoader::picture(const QString &url)
{
    if (const QImage *cached = m_pictures.object(url))
        return *cached;
    // A picture dropped from the memory cache is in neither set, so the next ask fetches it again.
    if (m_loading.contains(url) || m_failed.contains(url))
        return {};
    const QUrl address = pictureUrl(url);
    if (address.isEmpty()) {
        m_failed.insert(url);
        return {};
    }
    fetch(url, address);
    return {};
}

void ProductPictureLoader::fetch(const QString &key, const QUrl &url)
{
    m_loading.insert(key);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A redirect from https to http is refused and ends as a failed load.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, key] { onFinished(reply, key); });
}

void ProductPictureLoader::onFinished(QNetworkReply *reply, const QString &key)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qInfo().noquote() << "Product picture not loaded:" << reply->url().toDisplayString() << reply->errorString();
        m_loading.remove(key);
        m_failed.insert(key);
        Q_EMIT pictureFailed(key);
        return;
    }
    const QByteArray bytes = reply->readAll();
    QPointer<ProductPictureLoader> self(this);
    // The worker gets its own copies and only decodes; the queued call brings the image back to
    // the loader's thread, where the sets and the cache are changed.
    QThreadPool::globalInstance()->start([self, key, bytes] {
        const QImage image = decode(bytes);
        if (self)
            QMetaObject::invokeMethod(
                self.data(),
                [self, key, image] {
                    if (self)
                        self->onDecoded(key, image);
                },
                Qt::QueuedConnection);
    });
}

void ProductPictureLoader::onDecoded(const QString &key, const QImage &image)
{
    m_loading.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
        Q_EMIT pictureFailed(key);
        return;
    }
    // The cost is capped at the budget because QCache deletes at once an object that costs more
    // than its limit. The entry goes in before the signal, so a listener that asks again finds it.
    m_pictures.insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), kMemoryBudgetBytes)));
    Q_EMIT pictureReady(key);
}
