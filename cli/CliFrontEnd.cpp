#include "cli/CliFrontEnd.h"

#include <cstdio>
#include <utility>

namespace olvek::cli {

namespace {

// Each line is flushed at once, so a log read while the run goes on (or after
// the program was killed) holds every line written.
void WriteLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

TCliFrontEnd::TCliFrontEnd(QString mainFolder, QStringList subFolders,
                           merge::TDeleteOptions options)
    : mainFolder_(std::move(mainFolder)), subFolders_(std::move(subFolders)), options_(options) {}

void TCliFrontEnd::Log(const QString& line) {
    WriteLine(stdout, line);
}

void TCliFrontEnd::Message(const QString& text, const QString& caption, merge::TMessageIcon) {
    WriteLine(stderr, caption + QStringLiteral(": ") + text);
}

}  // namespace olvek::cli
