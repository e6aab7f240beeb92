#include "readers/OutlookSync.h"

#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "app/Widgets.h"
#include "common/CodePage.h"
#include "readers/OutlookReader.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace duvelin {

TFOutlookSync::TFOutlookSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional,
                             QWidget* owner, AutomationFactory createObject)
    : TDialog(owner, QStringLiteral("Outlook-Adressen auslesen"), QSize(422, 350), false),
      settings_(settings), boxes_(boxes), regional_(std::move(regional)),
      createObject_(std::move(createObject)) {
    sQuery = Place(new TClickLabel(QString::fromUtf8("Achtung: \r\n"
                                                     "Es erscheint ein Meldungsfenster von Outlook\r\n"
                                                     "Bitte bestätigen Sie den Daten-Zugriff und \r\n"
                                                     "wählen Sie den Ordner mit den Outlook-Kontakten,\r\n"
                                                     "die Sie auslesen wollen.\r\n"
                                                     " "),
                                   this),
                   {16, 16, 360, 112});
    sQuery->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFont(sQuery, 15, true);
    SetTextColor(sQuery, Qt::red);
    ProgressBar = Place(new QProgressBar(this), {16, 136, 364, 36});
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    MLog = MakeLogMemo(this, {16, 192, 368, 90});
    BtnCancel = MakeDialogButton(this, {224, 307, 75, 25}, QStringLiteral("Abbruch"));
    BtnOK = MakeDialogButton(this, {312, 307, 75, 25}, QStringLiteral("OK"));
    escapeButton_ = BtnCancel;

    // Centred on the screen, not over the owner: a dialog placed before its first show stays there.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    sQuery->OnClick = [this] {
        Guarded(boxes_, [this] { sQueryClick(); });
    };
    connect(BtnCancel, &QPushButton::clicked, this,
            [this] { Guarded(boxes_, [this] { BtnCancelClick(); }); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { Guarded(boxes_, [this] { BtnOKClick(); }); });
}

void TFOutlookSync::showEvent(QShowEvent* event) {
    TDialog::showEvent(event);
    // Restoring the minimised window is no new start: the Cancel state of a running read stays.
    if (!event->spontaneous())
        Guarded(boxes_, [this] { FormShow(); });
}

void TFOutlookSync::FormShow() {
    Cancelled = false;
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(true);
}

bool TFOutlookSync::LoadData(QObject*) {
    OutlookReadCallbacks callbacks;
    callbacks.setProgressMaximum = [this](int maximum) {
        ProgressBar->setMaximum(maximum);
    };
    callbacks.setProgressPosition = [this](int position) {
        ProgressBar->setValue(position);
    };
    callbacks.processEvents = [] {
        ProcessMessages();
    };
    callbacks.cancelled = [this] {
        return Cancelled;
    };

    const OutlookRead read = ReadOutlookContacts(createObject_, settings_, regional_, callbacks);
    if (!read.written.Ok())
        boxes_.Error(read.written.Text());
    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(false);
    return !read.cancelled;
}

void TFOutlookSync::BtnCancelClick() {
    Cancelled = true;
    close();
}

void TFOutlookSync::BtnOKClick() {
    close();
}

void TFOutlookSync::sQueryClick() {}

} // namespace duvelin
