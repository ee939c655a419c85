#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A multipart form body: text fields and files, sent in the order added.
struct FormData
{
    struct Field
    {
        QString name;
        QByteArray value;
        QString fileName; // empty for a text field
        QByteArray contentType;
    };

    QList<Field> fields;

    FormData &addText(const QString &name, const QString &value)
    {
        fields.append({name, value.toUtf8(), {}, {}});
        return *this;
    }
    FormData &addFile(const QString &name, const QString &fileName, const QByteArray &bytes,
                      const QByteArray &contentType)
    {
        fields.append({name, bytes, fileName, contentType});
        return *this;
    }
};
