#pragma once

#include <QPointer>
#include <QWidget>

// A busy indicator in a sheet docked at the bottom of the page area, over a
// scrim that swallows clicks and keys: the page below gets no input until the
// code that opened the loader closes it.
class BottomSheetLoader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSheetHeight = 160;

    explicit BottomSheetLoader(QWidget *pageArea);

    QRect sheetRect() const;
    static QColor scrimColor();
    static QColor indicatorColor();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QPointer<QWidget> m_focusBefore;
    QWidget *m_indicator;
};
