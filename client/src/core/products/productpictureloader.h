#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Product pictures from their URLs: a network access manager of its own with
// a disk cache and no cookies, so the session never travels to a picture
// host. Decoding runs off the UI thread; decoded pictures are kept in memory
// up to a budget. Callers ask again when pictureReady names their URL.
class ProductPictureLoader : public QObject
{
    Q_OBJECT

public:
    // The longest side a picture is decoded to: cards are small.
    static constexpr int kMaxSide = 480;

    // `cacheDirectory` empty: the user's cache folder.
    explicit ProductPictureLoader(const QString &cacheDirectory = {}, QObject *parent = nullptr);
    ~ProductPictureLoader() override;

    static ProductPictureLoader &instance();

    // The picture when decoded; a null image while it loads, after a failure
    // or for a URL that is not a web address. Starts loading on first ask.
    QImage picture(const QString &url);
    bool hasFailed(const QString &url) const { return m_failed.contains(url); }
    QNetworkAccessManager *manager() const { return m_manager; }
    QString cacheDirectory() const { return m_cacheDirectory; }

    // A web address for the text, relative ones against the service origin; empty when none.
    static QUrl pictureUrl(const QString &text);

Q_SIGNALS:
    void pictureReady(const QString &url);
    void pictureFailed(const QString &url);

private:
    void fetch(const QString &key, const QUrl &url);
    void onFinished(QNetworkReply *reply, const QString &key);
    void onDecoded(const QString &key, const QImage &image);

    QNetworkAccessManager *m_manager;
    QString m_cacheDirectory;
    QCache<QString, QImage> m_pictures;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
};
