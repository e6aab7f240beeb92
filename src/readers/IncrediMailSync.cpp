/*
 * Reads the IncrediMail address book and writes it to an export file while a window shows the
 * field names. ReadIncrediMail shows the dialog and calls ReadAddressBook, which finds the address
 * book through two registry settings, lets ReadAddressBookFile gather the rows, and then writes
 * the result. The callbacks keep the window responding while the rows are read.
 */
#include "readers/IncrediMailSync.h"

#include "common/Settings.h"
#include "export/ExportFile.h"
#include "readers/AddressBook.h"
#include "ui/DisplayText.h"
#include "ui/EventLoop.h"
#include "ui/Guarded.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace duvelin {

TFIncrediMailSync::TFIncrediMailSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional,
                                     QWidget* owner)
    : TReaderDialog(settings, boxes, std::move(regional), owner, QStringLiteral("IncrediMail auslesen"),
                    QSize(416, 338), false) {
    StaticText1 =
        Place(new QLabel(QString::fromUtf8("Falls das Programm an dieser Stelle stockt, könnte das daran "
                                           "liegen, dass Sie IncrediMail noch geöffnet haben."),
                         this),
              {8, 9, 377, 79});
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetFont(StaticText1, 16, true);
    SetTextColor(StaticText1, Qt::red);
    MLog = MakeLogMemo(this, {8, 96, 384, 145});
    Button1 = MakeDialogButton(this, {310, 256, 75, 25}, QStringLiteral("&Abbrechen"));

    Bind(boxes_, Button1, &QPushButton::clicked, this, &TFIncrediMailSync::BtnCancelClick);
}

bool TFIncrediMailSync::ReadAddressBook(QObject*) {
    // Both settings go into AddressBookPath: the program's folder and the identity whose address
    // book is wanted.
    const std::string applicationPath = SettingText(
        settings_.ReadSetting(RootKey::CurrentUser, "\\Software\\IncrediMail", "ApplicationPath"));
    const std::string identity =
        SettingText(settings_.ReadSetting(RootKey::CurrentUser, "\\Software\\IncrediMail\\Identities", ""));

    RecordEvents recordEvents;
    AddressBookCallbacks callbacks;
    callbacks.processEvents = [&recordEvents] {
        recordEvents();
    };
    callbacks.showFieldNames = [this](const std::string& display) {
        MLog->setPlainText(DisplayText(display));
    };
    ProcessMessages();
    // A large body goes to the data folder while it is read; the export file's path is taken once the
    // rows are read, as before.
    AddressBookRead read =
        ReadAddressBookFile(AddressBookPath(applicationPath, identity), regional_, callbacks, [this] {
            return JoinExportPath(settings_.ReadText("Data"), AddressBookNamePart());
        });

    // An error does not end the method: it is shown, and whatever the body holds by then is still
    // written below.
    if (read.error)
        boxes_.Info(std::string(read.error->what()) + " ---- " + read.error->Kind());

    const ExportPath path = JoinExportPath(settings_.ReadText("Data"), AddressBookNamePart());
    const Status written = WriteExportFile(path, AddressBookSourceLine, read.count, read.body);
    if (!written.Ok())
        boxes_.Error(written.Text());
    // The result depends on the body alone. A failed write has been shown above but does not turn
    // it into false.
    return !read.body.Empty();
}

void TFIncrediMailSync::BtnCancelClick() {
    close();
}

// The result always holds a value here, true or false, unlike ReadDatabase, which returns nullopt
// when its statement file cannot be used.
ReadResult ReadIncrediMail(const ReadStep& step) {
    TFIncrediMailSync dialog(step.settings, step.boxes, step.regional, step.owner);
    dialog.show();
    return dialog.ReadAddressBook(step.owner);
}

} // namespace duvelin
