#pragma once

#include <QDialog>

// The About box. Laid out in dialog units of its own font and centred over its
// parent each time it is shown.
class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    int DoModal();
};
