#include "CodeCopier.h"

#include <utility>

namespace kestrova {

struct CodeCopier::PendingClear {
    std::shared_ptr<Clipboard> clipboard;
    QString code;
    bool done = false;

    // At most once, whichever comes first: the end of the wait or the copier's end.
    void check() {
        if (done) return;
        done = true;
        if (clipboard->text() == code) clipboard->clear();
    }
};

CodeCopier::CodeCopier(std::shared_ptr<Clipboard> clipboard, std::shared_ptr<Clock> clock)
    : clipboard_(std::move(clipboard)), clock_(std::move(clock)) {}

CodeCopier::~CodeCopier() {
    for (const auto& weak : pending_) {
        if (const auto pending = weak.lock()) pending->check();
    }
}

void CodeCopier::copy(const QString& code, bool clearLater) {
    clipboard_->clear();
    clipboard_->setSecretText(code);
    if (!clearLater) return;

    std::erase_if(pending_, [](const auto& weak) { return weak.expired(); });
    auto pending = std::make_shared<PendingClear>(PendingClear{clipboard_, code});
    pending_.push_back(pending);
    // Started here and left to run on its own: the task finishes by itself after the wait.
    clearAfter(clock_->sleep(clearDelay), std::move(pending));
}

QCoro::Task<> CodeCopier::clearAfter(QCoro::Task<> wait, std::shared_ptr<PendingClear> pending) {
    co_await std::move(wait);
    pending->check();
}

}  // namespace kestrova
