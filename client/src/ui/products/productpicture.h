#pragma once

#include <QString>
#include <QSvgRenderer>
#include <QWidget>

// A product's picture from its URL filling the box, cut to rounded corners,
// or the placeholder while there is none (no URL, still loading, failed).
class ProductPicture : public QWidget
{
    Q_OBJECT

public:
    // `side`: the box's height and least width.
    explicit ProductPicture(QWidget *parent = nullptr, int side = 120);

    void setUrl(const QString &url);
    QString url() const { return m_url; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer m_placeholder;
    QString m_url;
};
