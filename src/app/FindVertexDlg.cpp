/*
 * Shows a modal dialog that turns typed text into a 0-based vertex index. The constructor keeps
 * the count and builds the widgets; the OK button runs OnOk, which hands the field's text to
 * ParseNumber. A number in range is stored and ends exec() through done(), while a refusal puts
 * its reason in the red label and leaves the dialog open. Vertex() is meaningful once DoModal()
 * has returned IDOK.
 */
#include "app/FindVertexDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
} // namespace

CFindVertexDlg::CFindVertexDlg(int32_t vertexCount, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nCount(vertexCount) {
    setWindowTitle(u"查找顶点"_s);
    setModal(true);

    auto* pPrompt = new QLabel(u"顶点编号(&N)（1 到 %1）："_s.arg(m_nCount), this);
    m_pNumber = new QLineEdit(this);
    m_pNumber->setObjectName(u"number"_s);
    m_pNumber->setMaxLength(64);
    pPrompt->setBuddy(m_pNumber);
    m_pError = new QLabel(this);
    m_pError->setObjectName(u"error"_s);
    m_pError->setWordWrap(true);
    m_pError->setTextFormat(Qt::PlainText);
    QPalette red = m_pError->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_pError->setPalette(red);
    m_pError->hide();

    auto* pOk = new QPushButton(u"确定"_s, this);
    pOk->setObjectName(u"ok"_s);
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(u"取消"_s, this);
    pCancel->setObjectName(u"cancel"_s);
    connect(pOk, &QPushButton::clicked, this, &CFindVertexDlg::OnOk);
    connect(pCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pPrompt);
    pLayout->addWidget(m_pNumber);
    pLayout->addWidget(m_pError);
    pLayout->addLayout(pButtons);
    // The window follows the layout's size hint: it grows when the hidden error label appears, and
    // the user cannot resize it.
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_pNumber->setMinimumWidth(m_pNumber->fontMetrics().horizontalAdvance(u'0') * 24);
    m_pNumber->setFocus();
}

// `valid` covers the characters and `value` the range, so "12a" and "0" both fail. With a count of
// 50, " 007 " gives index 6 and "51" is refused; a count below 1 refuses everything. `error` may
// be null and is written only on refusal.
std::optional<int32_t> CFindVertexDlg::ParseNumber(const QString& text, int32_t count,
                                                   QString* error) {
    const QString number = text.trimmed();
    // Digits of any script, as an input method may give full-width ones; no sign, no point.
    int64_t value = 0;
    bool valid = !number.isEmpty() && count >= 1;
    for (const QChar c : number) {
        const int digit = c.digitValue();
        if (digit < 0) {
            valid = false;
            break;
        }
        // Past the count it is refused anyway, so the value never needs more than 64 bits.
        value = value > count ? value : value * 10 + digit;
    }
    if (valid && value >= 1 && value <= count)
        return static_cast<int32_t>(value - 1);
    if (error) {
        *error =
            number.isEmpty()
                ? u"请输入顶点编号：1 到 %1 之间的整数。"_s.arg(count)
                : u"“%1”不是有效的顶点编号：请输入 1 到 %2 之间的整数。"_s.arg(number).arg(count);
    }
    return std::nullopt;
}

QString CFindVertexDlg::ErrorText() const {
    // isHidden() tells whether the label itself was hidden, so the text is reported even while the
    // dialog is not on screen.
    return m_pError->isHidden() ? QString() : m_pError->text();
}

void CFindVertexDlg::OnOk() {
    QString error;
    if (const std::optional<int32_t> vertex = ParseNumber(m_pNumber->text(), m_nCount, &error)) {
        m_nVertex = *vertex;
        done(IDOK);
        return;
    }
    m_pError->setText(error);
    m_pError->show();
    m_pNumber->selectAll();
    m_pNumber->setFocus();
}

int CFindVertexDlg::DoModal() {
    // Escape and the title bar's close button end exec() with QDialog's own 0, which becomes
    // IDCANCEL here.
    return exec() == IDOK ? IDOK : IDCANCEL;
}
