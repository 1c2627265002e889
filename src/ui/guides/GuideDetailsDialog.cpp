/*
 * Builds a scrolling dialog for one setup guide: a header with its icon, service name, title and
 * close button, then the summary, one numbered block per step, and the help button. Each step
 * whose screenshot address passes the web check gets an area with a busy bar and starts a fetch
 * through the store. A coroutine then swaps the bar for the picture, or hides the area when no
 * picture comes. Both help and screenshot addresses go through webUrl, and the help page is opened
 * through a replaceable opener.
 */
#include "GuideDetailsDialog.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/AppStore.h"
#include "ui/guides/GuideIcon.h"

namespace kestrova {
namespace {

// The widest a screenshot is shown. Wider pictures are scaled down to this width, and narrower
// ones keep their own size.
constexpr int screenshotWidth = 460;

// The area stays a progress indicator until the picture comes; without one it goes.
QCoro::Task<> showWhenLoaded(QPointer<QWidget> area, QCoro::Task<QImage> loading) {
    const QImage image = co_await std::move(loading);
    // The area is held by a QPointer, so if the dialog deleted it while the fetch ran, the
    // coroutine stops here instead of touching a deleted widget.
    if (!area) co_return;
    auto* progress = area->findChild<QProgressBar*>();
    // A null image, which is what a failed fetch gives, hides the whole area, busy bar included.
    if (image.isNull()) {
        area->hide();
        co_return;
    }
    // The bar is deleted before the picture is added, so the area never shows both at once.
    delete progress;
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("screenshotImage"));
    QPixmap pixmap = QPixmap::fromImage(image);
    // A 920-pixel-wide picture becomes 460 wide with its height halved, since scaledToWidth keeps
    // the aspect ratio.
    if (pixmap.width() > screenshotWidth) {
        pixmap = pixmap.scaledToWidth(screenshotWidth, Qt::SmoothTransformation);
    }
    picture->setPixmap(pixmap);
    area->layout()->addWidget(picture);
}

// Parses strictly, then requires a valid URL, a non-empty host, and the scheme http or https in
// any letter case ("HTTPS" passes). A file path, a custom scheme or an address without a host
// gives nothing.
std::optional<QUrl> webUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return std::nullopt;
    }
    return url;
}

// A wrapping label whose text can be selected with the mouse but not edited or followed as a link.
QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

GuideDetailsDialog::GuideDetailsDialog(AppStore& store, SetupGuide guide, QWidget* parent)
    : QDialog(parent),
      store_(store),
      guide_(std::move(guide)),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("guideDetails"));
    setWindowTitle(guide_.title);
    setModal(true);
    // Behind the lock screen: see ContentView::followCover.
    setProperty("dialog", QStringLiteral("kept"));
    setMinimumSize(560, 520);

    auto* outer = new QVBoxLayout(this);
    // No outer margins, so the scroll area reaches the dialog's edges; the padding lives on the
    // content column instead.
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("guideDetailsScroll"));
    // A resizable content widget follows the viewport's width, so the wrapped labels reflow
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(26, 24, 26, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // The 44-pixel icon is pinned to the top so that a long, wrapped title does not centre it
    // vertically.
    header->addWidget(new GuideIcon(guide_, 44), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* service = new QLabel(guide_.serviceName);
    service->setObjectName(QStringLiteral("guideService"));
    service->setProperty("caption", true);
    auto* title = wrapped(guide_.title);
    title->setObjectName(QStringLiteral("guideTitle"));
    title->setProperty("screenTitle", true);
    names->addWidget(service);
    names->addWidget(title);
    // Stretch 1 lets the names take all the space between the icon and the close button.
    header->addLayout(names, 1);
    auto* close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("closeGuideButton"));
    close->setToolTip(QStringLiteral("Закрыть"));
    close->setAccessibleName(QStringLiteral("Закрыть"));
    close->setFlat(true);
    close->setAutoDefault(false);
    close->setFixedSize(28, 28);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* summary = wrapped(guide_.summary);
    summary->setObjectName(QStringLiteral("guideSummary"));
    summary->setProperty("secondary", true);
    column->addWidget(summary);

    // Steps are passed their 0-based position; stepBlock shows it from 1.
    for (std::size_t i = 0; i < guide_.steps.size(); ++i) {
        column->addWidget(stepBlock(int(i), guide_.steps[i]));
    }

    auto* help = new QPushButton(QStringLiteral("Открыть официальную справку"));
    help->setObjectName(QStringLiteral("openHelpButton"));
    help->setProperty("secondaryButton", true);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &GuideDetailsDialog::openHelp);
    column->addWidget(help);
    column->addStretch(1);

    scroll->setWidget(content);
    outer->addWidget(scroll);
}

QWidget* GuideDetailsDialog::stepBlock(int position, const SetupGuideStep& step) {
    auto* block = new QWidget;
    // The object name carries the 1-based number, such as guideStep1 for the first step.
    block->setObjectName(QStringLiteral("guideStep%1").arg(position + 1));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* number = new QLabel(QString::number(position + 1));
    number->setObjectName(QStringLiteral("stepNumber"));
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(32, 32);
    number->setStyleSheet(
        QStringLiteral("font-weight: 700; border-radius: 16px; "
                       "background-color: #263354;"));
    row->addWidget(number, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = wrapped(step.title);
    title->setObjectName(QStringLiteral("stepTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    auto* text = wrapped(step.text);
    text->setObjectName(QStringLiteral("stepText"));
    text->setProperty("secondary", true);
    texts->addWidget(title);
    texts->addWidget(text);
    if (const std::optional<QUrl> url = screenshotUrl(step)) {
        auto* area = new QWidget;
        area->setObjectName(QStringLiteral("stepScreenshot"));
        auto* holder = new QVBoxLayout(area);
        holder->setContentsMargins(0, 4, 0, 0);
        auto* progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("screenshotProgress"));
        // A range of 0 to 0 turns the bar into an indeterminate busy indicator.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(120);
        holder->addWidget(progress, 0, Qt::AlignLeft);
        texts->addWidget(area);
        // The task is not awaited: the block is returned at once, and showWhenLoaded finishes the
        // area when the fetch completes.
        showWhenLoaded(area, store_.guideScreenshot(*url));
    }
    row->addLayout(texts, 1);
    return block;
}

// The same rule as for screenshots, through webUrl.
std::optional<QUrl> GuideDetailsDialog::helpUrl(const QString& sourceUrl) {
    return webUrl(sourceUrl);
}

std::optional<QUrl> GuideDetailsDialog::screenshotUrl(const SetupGuideStep& step) {
    // A step without a screenshot address gets no screenshot area at all.
    if (!step.screenshotUrl) return std::nullopt;
    return webUrl(*step.screenshotUrl);
}

// The opener's result is ignored.
void GuideDetailsDialog::openHelp() {
    // Only a web page goes to the browser: a file, a custom scheme or a malformed link does
    // nothing.
    if (const std::optional<QUrl> url = helpUrl(guide_.sourceUrl)) openUrl_(*url);
}

}  // namespace kestrova
