/*
 * Shows the application logic's warnings and yes/no questions as modal message boxes owned by the
 * given widget.
 */
#include "MessagePrompts.h"

#include <QMessageBox>
#include <QString>

void TMessagePrompts::Warning(const std::string& text) {
    QMessageBox::warning(FOwner, QStringLiteral("Warning"), QString::fromStdString(text), QMessageBox::Ok);
}

// Any answer other than Yes returns false.
bool TMessagePrompts::Question(const std::string& caption, const std::string& text) {
    return QMessageBox::question(FOwner, QString::fromStdString(caption), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
