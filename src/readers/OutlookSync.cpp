#include "readers/OutlookSync.h"

#include "readers/OutlookReader.h"
#include "ui/Controls.h"
#include "ui/EventLoop.h"
#include "ui/Guarded.h"
#include "ui/StopHandle.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

namespace duvelin {

TFOutlookSync::TFOutlookSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional,
                             QWidget* owner, AutomationFactory createObject)
    : TCancellableReaderDialog(settings, boxes, std::move(regional), owner,
                               QStringLiteral("Outlook-Adressen auslesen"), QSize(422, 350), false),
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
    CreateReaderControls({.progressBar = {16, 136, 364, 36}, .log = {16, 192, 368, 90}, .buttonTop = 307});
    ProgressBar->setTextVisible(false);

    // Centred on the screen, not over the owner: a dialog placed before its first show stays there.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    sQuery->OnClick = Guard(boxes_, this, &TFOutlookSync::sQueryClick);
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
    ShowDone();
    return !read.cancelled;
}

void TFOutlookSync::sQueryClick() {}

ReadResult ReadOutlook(const ReadStep& step) {
    TFOutlookSync dialog(step.settings, step.boxes, step.regional, step.owner, step.automation);
    StopHandle stop(step.stop, [&dialog] { dialog.BtnCancelClick(); });
    dialog.show();
    return dialog.LoadData(step.owner);
}

} // namespace duvelin
