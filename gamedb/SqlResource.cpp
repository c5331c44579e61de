/*
 * Reads an SQL script stored under the :/sql/ resource prefix as a list of lines, and joins lines
 * back into one text. An empty or unknown resource name raises EResourceNotFound.
 */
#include "gamedb/SqlResource.h"

#include <QFile>

namespace olvek::gamedb {

QStringList LoadSQLResource(const QString& resName) {
    QFile resource(QStringLiteral(":/sql/") + resName);
    if (resName.isEmpty() || !resource.open(QIODevice::ReadOnly)) {
        throw EResourceNotFound(QStringLiteral("Resource %1 not found").arg(resName).toStdString());
    }
    QByteArray bytes = resource.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Example: a CR LF b LF becomes a LF b LF, which splits into a, b and an empty last piece;
    // that empty piece is then dropped.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n'))) {
        lines.removeLast();  // the last line's ending starts no new line
    }
    return lines;
}

QString JoinSQLLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line + QLatin1String("\r\n");
    }
    return text;
}

}  // namespace olvek::gamedb
