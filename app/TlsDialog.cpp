/*
 * Edits the TLS settings in a form. Its rows are the mode chooser, one row per file with a chooser
 * button, a note and OK/Cancel. The caller reads the result with Settings() after the dialog is
 * accepted. TlsModeText gives the mode names the combo box lists.
 */
#include "app/TlsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace olvek::app {

namespace {

// The combo box lists the modes in this order, and each item stores its mode as an int.
constexpr db::TTlsMode kModes[] = {db::TTlsMode::Prefer, db::TTlsMode::Require,
                                   db::TTlsMode::Verify};

}  // namespace

QString TlsModeText(db::TTlsMode mode) {
    switch (mode) {
        case db::TTlsMode::Prefer:
            return QStringLiteral("优先加密");
        case db::TTlsMode::Require:
            return QStringLiteral("要求加密");
        case db::TTlsMode::Verify:
            return QStringLiteral("加密并校验证书");
    }
    // Reached only for a value outside the three cases, which gets no text.
    return {};
}

TTlsDialog::TTlsDialog(const db::TTlsSettings& settings, QWidget* parent)
    : QDialog(parent), mode_(new QComboBox) {
    setWindowTitle(QStringLiteral("数据库连接加密"));
    auto* form = new QFormLayout(this);
    for (const db::TTlsMode mode : kModes) {
        mode_->addItem(TlsModeText(mode), static_cast<int>(mode));
    }
    // If the saved mode is not among the items, findData gives -1 and nothing is selected.
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(settings.mode)));
    form->addRow(QStringLiteral("加密方式:"), mode_);
    ca_ = AddFileRow(QStringLiteral("CA 证书(校验服务器):"), settings.caFile);
    cert_ = AddFileRow(QStringLiteral("客户端证书:"), settings.certFile);
    key_ = AddFileRow(QStringLiteral("客户端私钥:"), settings.keyFile);
    form->addRow(
        new QLabel(QStringLiteral("优先加密:服务器支持时加密;要求加密:服务器不支持时拒绝;\n"
                                  "填写 CA 证书即校验服务器的证书及主机名。")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Uses layout(), the QFormLayout made in the constructor, so it may only run after that. Rows
// appear in the order of the calls.
QLineEdit* TTlsDialog::AddFileRow(const QString& label, const QString& path) {
    auto* edit = new QLineEdit(path);
    auto* choose = new QPushButton(QStringLiteral("..."));
    connect(choose, &QPushButton::clicked, this, [this, edit, label] {
        // The chooser opens at the path already typed. Cancel returns an empty name, which leaves
        // the edit unchanged.
        const QString file = QFileDialog::getOpenFileName(this, label, edit->text());
        if (!file.isEmpty()) {
            edit->setText(file);
        }
    });
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(choose);
    static_cast<QFormLayout*>(layout())->addRow(label, row);
    return edit;
}

db::TTlsSettings TTlsDialog::Settings() const {
    db::TTlsSettings settings;
    // Reads the mode back from the int stored with the selected item.
    settings.mode = static_cast<db::TTlsMode>(mode_->currentData().toInt());
    // Trimmed, so a field holding only spaces gives an empty path.
    settings.caFile = ca_->text().trimmed();
    settings.certFile = cert_->text().trimmed();
    settings.keyFile = key_->text().trimmed();
    return settings;
}

}  // namespace olvek::app
