/*
 * Shows the setup guides as a searchable list over a stacked widget: page 0 is an indeterminate
 * progress bar and page 1 the scrolled list of rows. Each non-spontaneous show starts a fetch
 * through the store, and showWhenFetched passes the result to setGuides. setGuides stores the
 * guides and calls refresh, which also runs on every edit of the search field and rebuilds the
 * rows from filtered. Clicking a row calls select, which keeps at most one details dialog open,
 * tracked in details_.
 */
#include "GuidesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/guides/GuideDetailsDialog.h"
#include "ui/guides/GuideRow.h"

namespace kestrova {
namespace {

QCoro::Task<> showWhenFetched(QPointer<GuidesView> view,
                              QCoro::Task<std::vector<SetupGuide>> fetching) {
    std::vector<SetupGuide> guides = co_await std::move(fetching);
    // The view may have been destroyed during the fetch; the guarded pointer is then null and the
    // guides are dropped.
    if (view) view->setGuides(std::move(guides));
}

}  // namespace

GuidesView::GuidesView(AppStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      search_(new QLineEdit),
      states_(new QStackedWidget),
      rows_(new QWidget),
      rowsLayout_(new QVBoxLayout(rows_)) {
    setObjectName(QStringLiteral("guidesPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 16);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Инструкции"));
    title->setProperty("screenTitle", true);
    column->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Как подключить двухфакторную аутентификацию"));
    subtitle->setProperty("caption", true);
    column->addWidget(subtitle);

    search_->setObjectName(QStringLiteral("guideSearch"));
    search_->setPlaceholderText(QStringLiteral("Найти сервис"));
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);

    auto* waiting = new QWidget;
    auto* centre = new QVBoxLayout(waiting);
    auto* progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("guidesProgress"));
    // A range of 0 to 0 turns the bar into a busy indicator with no progress value.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    centre->addStretch(1);
    centre->addWidget(progress, 0, Qt::AlignCenter);
    centre->addStretch(1);
    states_->addWidget(waiting);

    rowsLayout_->setContentsMargins(0, 4, 0, 4);
    rowsLayout_->setSpacing(2);
    // This trailing stretch keeps the rows packed at the top, and refresh depends on it staying
    // the last item.
    rowsLayout_->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("guideList"));
    // The rows widget follows the viewport's width, so each row's heightForWidth wraps its summary
    // to that width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(rows_);
    states_->addWidget(scroll);
    column->addWidget(states_, 1);

    connect(search_, &QLineEdit::textChanged, this, &GuidesView::refresh);
    // guides_ is still empty here, so the progress page is the one shown first.
    refresh();
}

std::vector<SetupGuide> GuidesView::filtered(const std::vector<SetupGuide>& guides,
                                             const QString& search) {
    // An empty search returns a copy of every guide in its original order.
    if (search.isEmpty()) return guides;
    // Case folded by the user's locale, so that "i" and "I" meet as the language has them.
    const QLocale locale;
    const QString needle = locale.toLower(search);
    std::vector<SetupGuide> result;
    for (const SetupGuide& guide : guides) {
        if (locale.toLower(guide.title).contains(needle) ||
            locale.toLower(guide.serviceName).contains(needle)) {
            result.push_back(guide);
        }
    }
    return result;
}

void GuidesView::setGuides(std::vector<SetupGuide> guides) {
    guides_ = std::move(guides);
    refresh();
}

void GuidesView::refresh() {
    shown_ = filtered(guides_, search_->text());
    // The page depends on guides_, not on shown_, so a search that matches nothing shows an empty
    // list instead of the progress bar.
    states_->setCurrentIndex(guides_.empty() ? 0 : 1);
    // Takes items from the front until only the stretch remains, deleting each row widget along
    // with its layout item.
    while (rowsLayout_->count() > 1) {
        QLayoutItem* item = rowsLayout_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int position = 0;
    for (const SetupGuide& guide : shown_) {
        auto* row = new GuideRow(guide);
        // The guide is captured by value, so the handler does not depend on shown_, which the next
        // refresh replaces.
        connect(row, &QPushButton::clicked, this, [this, guide] { select(guide); });
        // Inserting at a rising position keeps the rows in filtered order, ahead of the stretch.
        rowsLayout_->insertWidget(position++, row);
    }
}

void GuidesView::select(const SetupGuide& guide) {
    // A click made while a dialog is open is ignored.
    if (details_) return;
    details_ = new GuideDetailsDialog(store_, guide, this);
    details_->setAttribute(Qt::WA_DeleteOnClose);
    // Clearing details_ on finished frees select for the next click; WA_DeleteOnClose then deletes
    // the dialog.
    connect(details_, &QDialog::finished, this, [this] { details_ = nullptr; });
    details_->open();
}

GuideDetailsDialog* GuidesView::details() const {
    return details_;
}

void GuidesView::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored, and do not start a fetch.
    QWidget::showEvent(event);
    // Fetched anew each time the section comes up; nothing is kept on disk.
    if (!event->spontaneous()) showWhenFetched(this, store_.setupGuides());
}

}  // namespace kestrova
