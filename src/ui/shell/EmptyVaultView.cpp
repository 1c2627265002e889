#include "EmptyVaultView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppStore.h"
#include "theme/KestrovaMark.h"

namespace kestrova {

EmptyVaultView::EmptyVaultView(AppStore& store, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyVault"));
    auto* title = new QLabel(QStringLiteral("Кодов пока нет"));
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setProperty("screenTitle", true);
    auto* hint =
        new QLabel(QStringLiteral("Добавьте секретный ключ или выберите изображение с QR-кодом."));
    hint->setProperty("secondary", true);
    hint->setAlignment(Qt::AlignCenter);
    auto* add = new QPushButton(QStringLiteral("Добавить первый код"));
    add->setObjectName(QStringLiteral("addFirstButton"));
    add->setProperty("primaryButton", true);
    connect(add, &QPushButton::clicked, this, [&store] { store.setPresentAdd(true); });

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new KestrovaMark(56), 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(hint, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(add, 0, Qt::AlignHCenter);
    column->addStretch(2);
}

}  // namespace kestrova
