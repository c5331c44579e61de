#pragma once

#include "db/TlsSettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace olvek::cli {

// The command line's TLS settings of every connection a run (or a listing)
// makes: --tls-ca, --tls-cert, --tls-key and --tls-mode.
class TTlsOptions {
public:
    TTlsOptions();

    void AddTo(QCommandLineParser& parser) const;
    // The settings the options give; none, with the problem in `problem`,
    // when they do not fit together.
    std::optional<db::TTlsSettings> Read(const QCommandLineParser& parser, QString& problem) const;

private:
    const QCommandLineOption ca_;
    const QCommandLineOption cert_;
    const QCommandLineOption key_;
    const QCommandLineOption mode_;
};

}  // namespace olvek::cli
