#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "core/catalog/SetupGuide.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kestrova {

class AppStore;
class GuideDetailsDialog;

// The guides section: the service's setup guides, fetched anew each time the section is shown,
// searchable by title or service name; a row opens the guide's details in a dialog. Until guides
// arrive (and when none could be fetched) a progress indicator fills the list's place.
class GuidesView : public QWidget {
    Q_OBJECT

public:
    explicit GuidesView(AppStore& store, QWidget* parent = nullptr);

    // The guides whose title or service name contains `search`, ignoring case in the user's
    // locale, in the order received; all of them for an empty search.
    static std::vector<SetupGuide> filtered(const std::vector<SetupGuide>& guides,
                                            const QString& search);

    const std::vector<SetupGuide>& guides() const { return guides_; }
    // Puts the fetched guides in place (an empty list keeps the progress indicator).
    void setGuides(std::vector<SetupGuide> guides);
    // The guides the list shows now.
    const std::vector<SetupGuide>& shownGuides() const { return shown_; }
    // Opens the details dialog on a guide; does nothing while one is open.
    void select(const SetupGuide& guide);
    // The details dialog, while one is open.
    GuideDetailsDialog* details() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppStore& store_;
    std::vector<SetupGuide> guides_;
    std::vector<SetupGuide> shown_;
    QLineEdit* search_;
    QStackedWidget* states_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QPointer<GuideDetailsDialog> details_;
};

}  // namespace kestrova
