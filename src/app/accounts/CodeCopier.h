#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <vector>

#include "app/platform/Clipboard.h"
#include "app/platform/Clock.h"

namespace kestrova {

// Copies codes to the clipboard and, when asked, takes each one off again after 30 seconds.
//
// The clearing touches only the code it copied: when the time is up the clipboard is emptied
// only if its text is still that code, so whatever the user copied meanwhile survives, and a
// second copied code leaves the first clearing nothing to do. Clearings are independent and
// never cancelled; when the copier goes away (the application quits) every pending one runs its
// check at once, so a code does not outlive the application on the clipboard.
class CodeCopier {
public:
    static constexpr std::chrono::seconds clearDelay{30};

    CodeCopier(std::shared_ptr<Clipboard> clipboard, std::shared_ptr<Clock> clock);
    ~CodeCopier();
    CodeCopier(const CodeCopier&) = delete;
    CodeCopier& operator=(const CodeCopier&) = delete;

    // Empties the clipboard and puts `code` on it as plain text marked secret; with
    // `clearLater`, schedules its clearing.
    void copy(const QString& code, bool clearLater);

private:
    struct PendingClear;
    // Owns `pending` until the wait ends; touches nothing of the copier, which may be gone.
    static QCoro::Task<> clearAfter(QCoro::Task<> wait, std::shared_ptr<PendingClear> pending);

    std::shared_ptr<Clipboard> clipboard_;
    std::shared_ptr<Clock> clock_;
    std::vector<std::weak_ptr<PendingClear>> pending_;
};

}  // namespace kestrova
