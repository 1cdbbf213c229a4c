// The About box: the program's name and version, its web site and who makes it.
#pragma once

#include "GlobalObject.h"

#include <QDialog>

class QLabel;

class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    TfrmAbout(const TGlobalObject& global, QWidget* owner);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    const TGlobalObject& FGlobal;
    QLabel* FName;
    QLabel* FLink;
};
