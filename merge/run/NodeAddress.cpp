/*
 * Formats and parses the "host:port" addresses used to reach cluster nodes, and pulls host names
 * out of a node's own address and a cluster address. Brackets mark an IPv6 host in both
 * directions: Text adds them when the host contains a colon, and the parsers strip them.
 */
#include "merge/run/NodeAddress.h"

#include <QRegularExpression>

namespace olvek::merge {

QString TNodeAddress::Text() const {
    const QString shown =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

std::optional<TNodeAddress> ParseNodeAddress(const QString& text) {
    const QString address = text.trimmed();
    // The last colon splits host from port, so "[fd00::1]:3306" splits just before 3306.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        return std::nullopt;
    }
    QString host = address.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    } else if (host.contains(QLatin1Char(':'))) {
        return std::nullopt;  // an IPv6 host without brackets: where would its port start?
    }
    bool isNumber = false;
    const int port = address.mid(colon + 1).toInt(&isNumber);
    static const QRegularExpression kSpaceOrComma(QStringLiteral("[\\s,]"));
    // Hosts with spaces or commas are rejected, since SplitNodeAddresses cuts at those. "AUTO" has
    // already failed at the colon check.
    if (host.isEmpty() || host.contains(kSpaceOrComma) || !isNumber || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return TNodeAddress{host, port};
}

QString HostOfNodeAddress(const QString& address) {
    const QString text = address.trimmed();
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype end = text.indexOf(QLatin1Char(']'));
        // "[fd00::1]:4567" gives "fd00::1"; a bracket that is never closed gives an empty host.
        return end < 0 ? QString() : text.mid(1, end - 1);
    }
    // One colon ends the host; more make the whole an IPv6 address.
    return text.count(QLatin1Char(':')) == 1 ? text.section(QLatin1Char(':'), 0, 0) : text;
}

QStringList ClusterAddressHosts(const QString& clusterAddress) {
    QString members = clusterAddress.trimmed();
    const qsizetype scheme = members.indexOf(QStringLiteral("://"));
    if (scheme >= 0) {
        members = members.mid(scheme + 3);
    }
    members = members.section(QLatin1Char('?'), 0, 0);
    QStringList hosts;
    for (const QString& member : members.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString host = HostOfNodeAddress(member);
        if (!host.isEmpty()) {
            hosts << host;
        }
    }
    return hosts;
}

QStringList SplitNodeAddresses(const QString& text) {
    static const QRegularExpression kSeparators(QStringLiteral("[\\s,]+"));
    // A run of commas and spaces counts as one separator, so "a, b" gives "a" and "b".
    return text.split(kSeparators, Qt::SkipEmptyParts);
}

}  // namespace olvek::merge
