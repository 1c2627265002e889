#pragma once

#include <QWidget>

#include <initializer_list>

class QLineEdit;
class QToolButton;

namespace kestrova {

// A password field with an eye button beside it that shows or masks what was typed. Showing it
// changes only the echo: the typed text stays as it is.
class RevealingSecureField : public QWidget {
    Q_OBJECT

public:
    explicit RevealingSecureField(const QString& placeholder, QWidget* parent = nullptr);
    ~RevealingSecureField() override;

    QString text() const;
    void setText(const QString& text);
    // Empties the field and its editing history, so no typed password stays behind.
    void wipe();
    bool isRevealed() const { return revealed_; }
    void setRevealed(bool revealed);

    // Puts the eye buttons of `fields`, in their order, after the last of them in the Tab order:
    // Tab goes from one field straight to the next, and the buttons are still reached after.
    static void placeRevealButtonsLast(std::initializer_list<RevealingSecureField*> fields);

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* revealButton() const { return button_; }

signals:
    void textChanged(const QString& text);

private:
    QLineEdit* edit_;
    QToolButton* button_;
    bool revealed_ = false;
};

}  // namespace kestrova
