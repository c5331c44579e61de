#pragma once

#include "db/TlsSettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace olvek::app {

// "数据库连接加密": the TLS settings of every connection a run makes: the
// mode, a CA file (which turns on verification), and a client certificate
// and key, each with a file chooser.
class TTlsDialog : public QDialog {
    Q_OBJECT

public:
    explicit TTlsDialog(const db::TTlsSettings& settings, QWidget* parent = nullptr);

    db::TTlsSettings Settings() const;

private:
    // A line of the form: the path's edit and its chooser.
    QLineEdit* AddFileRow(const QString& label, const QString& path);

    QComboBox* mode_;
    QLineEdit* ca_;
    QLineEdit* cert_;
    QLineEdit* key_;
};

// The words for a mode in force, as the window shows it: "优先加密",
// "要求加密", "加密并校验证书".
QString TlsModeText(db::TTlsMode mode);

}  // namespace olvek::app
