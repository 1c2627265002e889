/*
 * A flat button row showing a guide's icon beside its bold title and wrapping summary. Every size
 * query is answered by the inner horizontal layout, so the row's height follows the summary's
 * wrapped lines.
 */
#include "GuideRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/guides/GuideIcon.h"

namespace kestrova {

GuideRow::GuideRow(const SetupGuide& guide, QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("guideRow_") + guide.id);
    setAccessibleName(guide.title);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; "
                       "border-radius: 10px; padding: 0; }"
                       "QPushButton:hover { background-color: #222632; }"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(12);
    // The 36-pixel icon is aligned to the top, so it stays beside the title when the summary wraps
    // onto several lines.
    line->addWidget(new GuideIcon(guide, 36), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(guide.title);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* summary = new QLabel(guide.summary);
    summary->setProperty("caption", true);
    summary->setWordWrap(true);
    for (QLabel* label : {title, summary}) {
        // The labels let mouse events through to the button, so a press anywhere on the row emits
        // clicked and the hover style still applies.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    // Stretch 1 gives the text column all the width left after the icon, and the summary wraps
    // within that width.
    line->addLayout(texts, 1);
}

QSize GuideRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize GuideRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

bool GuideRow::hasHeightForWidth() const {
    return layout()->hasHeightForWidth();
}

int GuideRow::heightForWidth(int width) const {
    // totalHeightForWidth also counts the layout's margins, here 8 above and 8 below.
    return layout()->totalHeightForWidth(width);
}

}  // namespace kestrova
