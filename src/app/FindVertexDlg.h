#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

// Edit > Find vertex: asks for a vertex number from 1 to the graph's count. Anything else is
// refused inside the dialog, which names the valid range and stays open.
class CFindVertexDlg final : public QDialog {
    Q_OBJECT
public:
    CFindVertexDlg(int32_t vertexCount, QWidget* parent = nullptr);

    // IDOK with a number, or IDCANCEL.
    int DoModal();
    // The 0-based vertex of the number accepted; -1 before.
    int32_t Vertex() const { return m_nVertex; }

    // Reads `text` as a 1-based vertex number within 1..count (blanks around it allowed, digits
    // only); the 0-based vertex, or nothing with the reason shown to the user in `error`.
    static std::optional<int32_t> ParseNumber(const QString& text, int32_t count, QString* error);

    // The message under the field; empty while nothing was refused.
    QString ErrorText() const;

private:
    void OnOk();

    int32_t m_nCount = 0;
    int32_t m_nVertex = -1;
    QLineEdit* m_pNumber = nullptr;
    QLabel* m_pError = nullptr;
};
