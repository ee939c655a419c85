#pragma once

#include <QObject>
#include <QString>

// A text holder the caller owns and shares with a field: the caller reads and
// sets the text through it, the field shows it.
class TextController : public QObject
{
    Q_OBJECT

public:
    explicit TextController(QObject *parent = nullptr);
    explicit TextController(const QString &text, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};
