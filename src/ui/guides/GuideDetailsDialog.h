#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

#include "core/catalog/SetupGuide.h"

namespace kestrova {

class AppStore;

// The dialog of one setup guide: its header, summary, numbered steps with their screenshots
// (fetched through the store as the dialog opens) and the button to the service's official help.
class GuideDetailsDialog : public QDialog {
    Q_OBJECT

public:
    // Opens a URL in the system's default handler; QDesktopServices::openUrl unless replaced.
    using UrlOpener = std::function<bool(const QUrl&)>;

    GuideDetailsDialog(AppStore& store, SetupGuide guide, QWidget* parent = nullptr);

    const SetupGuide& guide() const { return guide_; }
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

    // The help page's address when it is an absolute http(s) URL with a host; nothing else is
    // handed to the browser.
    static std::optional<QUrl> helpUrl(const QString& sourceUrl);
    // A step's screenshot address, under the same rule: absent for any other text.
    static std::optional<QUrl> screenshotUrl(const SetupGuideStep& step);

    // "Открыть официальную справку".
    void openHelp();

private:
    QWidget* stepBlock(int position, const SetupGuideStep& step);

    AppStore& store_;
    SetupGuide guide_;
    UrlOpener openUrl_;
};

}  // namespace kestrova
