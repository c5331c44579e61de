/*
 * Declares the four TLS command-line options, adds them to a parser and, after parsing, turns
 * their values into TLS settings, refusing combinations that do not fit. AddTo must run on the
 * parser before it parses, and Read after, since Read looks values up by the same option objects.
 */
#include "cli/TlsOptions.h"

namespace olvek::cli {

TTlsOptions::TTlsOptions()
    : ca_(QStringLiteral("tls-ca"),
          QStringLiteral("Verify each database server's certificate against the CA in FILE "
                         "(PEM) and the host name or address connected to; implies --tls-mode "
                         "verify."),
          QStringLiteral("FILE")),
      cert_(QStringLiteral("tls-cert"),
            QStringLiteral("Client certificate (PEM) for servers that require one; with "
                           "--tls-key."),
            QStringLiteral("FILE")),
      key_(QStringLiteral("tls-key"), QStringLiteral("Private key of --tls-cert (PEM)."),
           QStringLiteral("FILE")),
      mode_(QStringLiteral("tls-mode"),
            QStringLiteral("prefer (default): encrypt where the server offers TLS; require: "
                           "refuse a server without TLS; verify: require TLS and a server "
                           "certificate trusted by --tls-ca (else by the system's CAs) and "
                           "issued to the host."),
            QStringLiteral("MODE")) {}

void TTlsOptions::AddTo(QCommandLineParser& parser) const {
    parser.addOptions({ca_, cert_, key_, mode_});
}

std::optional<db::TTlsSettings> TTlsOptions::Read(const QCommandLineParser& parser,
                                                  QString& problem) const {
    db::TTlsSettings tls;
    tls.caFile = parser.value(ca_);
    tls.certFile = parser.value(cert_);
    tls.keyFile = parser.value(key_);
    // Without --tls-mode the mode keeps the default TTlsSettings gives it; an unknown name stops
    // the read at once.
    if (parser.isSet(mode_)) {
        const std::optional<db::TTlsMode> mode = db::TlsModeFromName(parser.value(mode_));
        if (!mode) {
            problem = QStringLiteral("--tls-mode takes prefer, require or verify.");
            return std::nullopt;
        }
        tls.mode = *mode;
    }
    // Only one of the pair given is refused; both or neither pass.
    if (tls.certFile.isEmpty() != tls.keyFile.isEmpty()) {
        problem = QStringLiteral("--tls-cert and --tls-key go together.");
        return std::nullopt;
    }
    // A CA file with no --tls-mode is not refused here; only an explicit mode other than verify
    // clashes, e.g. --tls-ca ca.pem --tls-mode require.
    if (!tls.caFile.isEmpty() && parser.isSet(mode_) && tls.mode != db::TTlsMode::Verify) {
        problem = QStringLiteral("--tls-ca verifies the server: --tls-mode must be verify.");
        return std::nullopt;
    }
    return tls;
}

}  // namespace olvek::cli
