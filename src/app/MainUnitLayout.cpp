// The wizard window's controls, their places and texts, and the binding of their events.
#include "app/Application.h"
#include "app/MainFormSize.h"
#include "app/MainUnit.h"
#include "readers/DataSources.h"
#include "ui/ApplicationTitle.h"
#include "ui/Controls.h"
#include "ui/EnterKey.h"
#include "ui/Guarded.h"
#include "ui/Layout.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <vector>

namespace duvelin {
namespace {

// A step's area; `name` is what a screen reader calls the group of its controls.
QWidget* MakePanel(QWidget* parent, Geometry g, const char* name) {
    auto* panel = Place(new QWidget(parent), g);
    panel->setAccessibleName(QString::fromUtf8(name));
    panel->setAutoFillBackground(false);
    return panel;
}

QLabel* MakeText(QWidget* parent, Geometry g, const char* text, int pixelSize = 0, bool bold = false) {
    auto* label = Place(new QLabel(QString::fromUtf8(text), parent), g);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (pixelSize > 0)
        SetFont(label, pixelSize, bold);
    return label;
}

QPushButton* MakeButton(QWidget* parent, Geometry g, const char* text, int pixelSize) {
    auto* button = Place(new QPushButton(QString::fromUtf8(text), parent), g);
    SetFont(button, pixelSize);
    SetBlue(button);
    return button;
}

// A picture; `name` says what it shows, for screen readers.
QLabel* MakeImage(QWidget* parent, Geometry g, const char* resource, const char* name) {
    auto* image = Place(new QLabel(parent), g);
    image->setAccessibleName(QString::fromUtf8(name));
    QPixmap picture(QString::fromUtf8(resource));
    if (LayoutScale() != 1.0)
        picture = picture.scaled(Scaled(picture.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image->setPixmap(picture);
    image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return image;
}

// A field named by its label: Alt and the label's underlined letter focus it, and a screen reader
// reads the label's text as its name.
QLineEdit* MakeEdit(QWidget* parent, Geometry g, QLabel* label, const char* name) {
    auto* edit = Place(new QLineEdit(parent), g);
    label->setBuddy(edit);
    edit->setAccessibleName(QString::fromUtf8(name));
    SetFont(edit, 15, true);
    SetBlue(edit);
    return edit;
}

constexpr const char* Tick = ":/duvelin/tick.png";

} // namespace

void TMainForm::CreateControls() {
    InitResources();
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    setWindowIcon(QIcon(":/duvelin/duvelin.ico"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Scaled(QSize(MainFormClientWidth, MainFormClientHeight)));
    SetLayoutFont(this);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    ProgTitle = Place(new TClickLabel(QStringLiteral("Duvelin"), this), {24, 8, 688, 39});
    SetFont(ProgTitle, 24, true);
    SetBlue(ProgTitle);
    ElideToFit(ProgTitle); // the "Name" setting: a long one must not run under the logo
    Image1 = MakeImage(this, {719, 8, 67, 56}, ":/duvelin/logo.png", "Logo");
    Label1 =
        MakeText(this, {24, 48, 688, 72},
                 "Dieses Programm dient dazu, Daten von Ihrem Arbeitsplatz-Computer in das Service-Portal "
                 "zu übertragen.",
                 17);
    Label1->setWordWrap(true);
    Label2 = MakeText(this, {22, 104, 414, 21}, "Schritt 1: Zugangsdaten Ihrer Website eingeben und testen",
                      15, true);

    // Step 1: credentials.
    PStep1 = MakePanel(this, {34, 138, 764, 108}, "Schritt 1");
    StaticText1 = MakeText(PStep1, {32, 4, 417, 40},
                           "Bitte geben Sie die Zugangsdaten zu Ihrer Website an.\r\n"
                           "Klicken Sie auf Passwort testen, um zu erfahren, ob die Daten richtig sind.");
    Label3 = MakeText(PStep1, {32, 44, 99, 21}, "&Benutzername:", 15);
    EUserName = MakeEdit(PStep1, {198, 44, 256, 28}, Label3, "Benutzername");
    EUserName->setText(QString::fromUtf8(PlaceholderUserName));
    EUserName->setToolTip(
        QStringLiteral("Bitte geben Sie hier den kompletten Benutzernamen zu Ihrem TIVRA-Zugang "
                       "ein. Das Format ist ") +
        QString::fromUtf8(PlaceholderUserName));
    Label4 = MakeText(PStep1, {32, 73, 62, 21}, "Pass&wort:", 15);
    EPassword = MakeEdit(PStep1, {198, 73, 257, 28}, Label4, "Passwort");
    EPassword->setEchoMode(QLineEdit::Password);
    EPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    BtnCheckPassword = MakeButton(PStep1, {499, 65, 188, 30}, "Passwort &testen", 16);
    imgStep1 = MakeImage(PStep1, {703, 56, 52, 45}, Tick, "Schritt 1 erledigt");

    // Step 2: sources to read.
    PStep2 = MakePanel(this, {0, 264, 808, 162}, "Schritt 2");
    PStep2->setEnabled(false);
    StaticText6 = MakeText(PStep2, {22, 0, 240, 24}, "Schritt 2: Daten auslesen", 16, true);
    StaticText2 = MakeText(PStep2, {54, 32, 417, 40},
                           "Bitte haken Sie die Programme an, aus denen Daten ausgelesen werden sollen.\r\n"
                           "Klicken Sie auf Daten auslesen, um den Export der Daten zu starten.");
    QStringList sources;
    for (const DataSource& source : DataSources())
        sources.append(WithAccessKey(QString::fromUtf8(source.label), source.accessKey));
    CheckGroup = Place(new TCheckGroup(PStep2, sources, 2), {52, 64, 227, 96});
    CheckGroup->setAccessibleName(QStringLiteral("Programme zum Auslesen"));
    BtnReadData = MakeButton(PStep2, {521, 130, 188, 30}, "Daten &auslesen starten", 16);
    imgStep2 = MakeImage(PStep2, {725, 107, 52, 45}, Tick, "Schritt 2 erledigt");
    imgStep2->hide();

    // Step 3: upload.
    PStep3 = MakePanel(this, {22, 424, 764, 64}, "Schritt 3");
    PStep3->setEnabled(false);
    StaticText8 = MakeText(PStep3, {0, 6, 217, 17}, "Schritt 3: Daten hochladen", 15, true);
    StaticText3 = MakeText(PStep3, {32, 27, 417, 24},
                           "Klicken Sie auf Upload starten, um die Daten in das ServicePortal zu laden.");
    BtnUpload = MakeButton(PStep3, {499, 21, 188, 30}, "Daten &hochladen", 16);
    imgStep3 = MakeImage(PStep3, {703, 6, 52, 45}, Tick, "Schritt 3 erledigt");

    // Step 4: the portal.
    PStep4 = MakePanel(this, {22, 523, 764, 61}, "Schritt 4");
    PStep4->setEnabled(false);
    StaticText7 = MakeText(PStep4, {0, 4, 360, 17}, "Schritt 4: Daten im ServicePortal aktivieren", 15, true);
    StaticText4 = MakeText(PStep4, {32, 24, 417, 24},
                           "Klicken Sie auf ServicePortal starten, um die Daten im Portal zu aktivieren.");
    BtnURL = MakeButton(PStep4, {499, 24, 188, 30}, "&ServicePortal starten", 16);
    imgStep4 = MakeImage(PStep4, {704, 8, 52, 45}, Tick, "Schritt 4 erledigt");

    SpeedButton1 = Place(new QToolButton(this), {16, 586, 43, 46});
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setAccessibleName(QStringLiteral("Hilfe"));
    SpeedButton1->setAccessibleDescription(QStringLiteral("Öffnet die Hilfe im Browser (F1)."));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setAutoRaise(true);
    SetFont(SpeedButton1, 32, true);
    SetBlue(SpeedButton1);
    LCopyright = Place(new TClickLabel(QString::fromUtf8("© Orbanel Software – www.orbanel.example"), this),
                       {72, 592, 269, 16});
    QFont underlined = LCopyright->font();
    underlined.setUnderline(true);
    LCopyright->setFont(underlined);
    SetBlue(LCopyright);
    LCopyright->setCursor(Qt::PointingHandCursor);
    LCopyright->setAccessibleDescription(QStringLiteral("Öffnet die Website im Browser."));
    sDate = MakeText(this, {72, 608, 240, 16}, "");
    BtnClose = MakeButton(this, {520, 586, 256, 46}, "Programm b&eenden", 16);
    BtnClose->setIcon(QIcon(":/duvelin/door.png"));
    BtnClose->setIconSize(Scaled(QSize(32, 32)));

    // Keyboard order: step 1 to 4, then the close button.
    std::vector<QWidget*> order{EUserName, EPassword, BtnCheckPassword};
    for (int i = 0; i < CheckGroup->Count(); ++i)
        order.push_back(CheckGroup->Item(i));
    order.insert(order.end(), {BtnReadData, BtnUpload, BtnURL, BtnClose});
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    EnterPressesFocusedButton(this);
}

void TMainForm::BindEvents() {
    MessageBoxes& boxes = services_.boxes;
    Bind(boxes, EUserName, &QLineEdit::textChanged, this, &TMainForm::UpdateForm);
    Bind(boxes, EPassword, &QLineEdit::textChanged, this, &TMainForm::UpdateForm);
    // Every event of the check group (click, focus in or out, mouse entering) updates the steps.
    for (auto* event :
         {&CheckGroup->OnClick, &CheckGroup->OnEnter, &CheckGroup->OnExit, &CheckGroup->OnMouseEnter})
        *event = Guard(boxes, this, &TMainForm::UpdateForm);

    Bind(boxes, BtnCheckPassword, &QPushButton::clicked, this, &TMainForm::BtnCheckPasswordClick);
    Bind(boxes, BtnReadData, &QPushButton::clicked, this, &TMainForm::BtnReadDataClick);
    Bind(boxes, BtnUpload, &QPushButton::clicked, this, &TMainForm::BtnUploadClick);
    Bind(boxes, BtnURL, &QPushButton::clicked, this, &TMainForm::BtnURLClick);
    Bind(boxes, BtnClose, &QPushButton::clicked, this, &TMainForm::BtnCloseClick);
    Bind(boxes, SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    ProgTitle->OnClick = Guard(boxes, this, &TMainForm::ProgTitleClick);
    LCopyright->OnClick = Guard(boxes, this, &TMainForm::LCopyrightClick);
    Bind(boxes, new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
         &TMainForm::FormHelp);
}

} // namespace duvelin
