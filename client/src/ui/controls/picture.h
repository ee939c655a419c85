#pragma once

#include <memory>

#include <QImage>
#include <QString>
#include <QWidget>

class QSvgRenderer;

// A picture from the resources (raster or SVG), scaled to fit its box with
// its proportions kept.
class Picture : public QWidget
{
    Q_OBJECT

public:
    explicit Picture(const QString &resource, QWidget *parent = nullptr);
    ~Picture() override;

    QString resource() const { return m_resource; }
    bool isNull() const;
    // The picture's own size.
    QSize naturalSize() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_resource;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
};
