/*
 * Builds the wizard window over a real settings file and data folder and checks what it shows,
 * enables, deletes and opens. The window reads its settings and empties the data folder while it
 * is being constructed, so a test first arranges files and settings and then calls Create.
 * Messages collect in boxes_ and addresses to open in opened_, which the tests compare afterwards.
 * Tests of the step logic write the login, read and upload results straight into State and call
 * UpdateForm, so that they need no server and no address source.
 */
#include "ScratchFolder.h"
#include "TestMessageBoxes.h"
#include "app/MainUnit.h"
#include "common/FileSettingsBackend.h"
#include "common/Scrambler.h"
#include "ui/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

// A wizard window over a real settings file and data folder in a temporary folder.
class MainFormTest : public testing::Test {
protected:
    // BrokenSettingsFileIsReportedAndTheWindowStillOpens writes to this same file name, so the two
    // must change together.
    MainFormTest() : backend_(folder_ / "HKEY_CURRENT_USER.reg"), settings_(backend_) {}

    // Ends in a separator, as the form's own State().DataDir does. The expected messages rely on
    // it when they append a file name directly.
    std::string DataDir() const { return (folder_.Path() / "data").string() + "/"; }

    // Can be called several times in one test, after the settings have changed. Each call destroys
    // the earlier window, so a reference from an earlier call must not be used any more.
    TMainForm& Create() {
        // Assigning alone would not do: make_unique finishes the new window before the assignment
        // destroys the old one, and both would want the folder's lock at the same time.
        form_.reset(); // the earlier window lets go of the data folder first
        form_ = std::make_unique<TMainForm>(
            MainFormServices{settings_, boxes_, [this](const std::string& target) -> std::uintptr_t {
                                 // The address is only noted and no browser starts. The lambda
                                 // uses the fixture through its captured this, which is valid
                                 // because form_ is a member of that fixture.
                                 opened_.push_back(target);
                                 return 42;
                             }});
        return *form_;
    }

    // Asks the backend and not settings_, so that a test sees the value's type and can tell a
    // missing value (nullopt) from one that is stored but empty.
    std::optional<StoredValue> Stored(std::string_view name) {
        auto key = backend_.OpenKey(RootKey::CurrentUser, SettingsKeyPath, SettingsBackend::Access::Read);
        return key ? key->QueryValue(name) : std::nullopt;
    }

    // Members are initialized in the order of their declaration: backend_ needs the path from
    // folder_, and settings_ needs backend_.
    ScratchFolder folder_;
    FileSettingsBackend backend_;
    SettingsStore settings_;
    TestMessageBoxes boxes_;
    std::vector<std::string> opened_;
    // Declared last so that it is destroyed first, while the settings, the boxes and opened_,
    // which the window refers to, still exist.
    std::unique_ptr<TMainForm> form_;
};

TEST_F(MainFormTest, FirstStartCreatesEmptySettingsAndShowsOnlyStepOne) {
    TMainForm& form = Create();

    EXPECT_EQ(form.EUserName->text().toStdString(), TMainForm::PlaceholderUserName);
    EXPECT_TRUE(form.EPassword->text().isEmpty());
    EXPECT_TRUE(form.CheckGroup->Checked(0));
    EXPECT_FALSE(form.CheckGroup->Checked(1));
    EXPECT_FALSE(form.CheckGroup->Checked(2));
    EXPECT_TRUE(form.PStep1->isEnabled());
    EXPECT_FALSE(form.BtnCheckPassword->isEnabled());
    EXPECT_FALSE(form.PStep2->isEnabled());
    EXPECT_FALSE(form.PStep3->isEnabled());
    EXPECT_FALSE(form.PStep4->isEnabled());
    // isHidden tells whether the widget itself was hidden. isVisible would be false for every
    // child of a window that was never shown, and would prove nothing here.
    for (QLabel* tick : {form.imgStep1, form.imgStep2, form.imgStep3, form.imgStep4})
        EXPECT_TRUE(tick->isHidden());
    EXPECT_EQ(form.ProgTitle->text(), "Duvelin");
    EXPECT_EQ(form.sDate->text(), "Version vom 2012/02/03");
    EXPECT_TRUE(boxes_.shown.empty());

    // The start itself creates these three values as empty strings. Password must stay absent, not
    // empty, until there is one to store.
    for (const char* name : {"Name", "Data", "UserName"})
        EXPECT_EQ(Stored(name), (StoredValue{RegType::String, ""})) << name;
    EXPECT_EQ(Stored("Password"), std::nullopt);
}

// Deletion covers the files directly in the folder, with or without an extension. A leading dot or
// a place in a sub-folder protects a file.
TEST_F(MainFormTest, StartEmptiesTheDataFolderButKeepsHiddenFilesAndSubFolders) {
    const fs::path data = folder_.Path() / "data";
    for (const char* name : {"Export-0.txt", "Export-1.txt", "Outlook-Kontakte.txt", "ohne Endung"})
        ScratchFolder::WriteFile(data / name, "x");
    ScratchFolder::WriteFile(data / ".versteckt", "bleibt");
    ScratchFolder::WriteFile(data / "unter" / "datei.txt", "bleibt");
    // Has to be stored before Create, because the folder is emptied during construction.
    settings_.WriteText("Data", DataDir());

    Create();

    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        left.push_back(fs::relative(entry.path(), data).string());
    // Directory iteration has no defined order. Sorted by bytes, the dot comes before the letters,
    // and "unter" before the longer "unter/datei.txt".
    std::sort(left.begin(), left.end());
    // The hidden lock file is the running window's hold on the folder.
    EXPECT_EQ(left, (std::vector<std::string>{".duvelin.lock", ".versteckt", "unter", "unter/datei.txt"}));
    EXPECT_EQ(form_->State().DataDir, DataDir());
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainFormTest, EmptyOrMissingDataFolderDeletesNothingAndIsNoError) {
    // With an empty setting the folder listing must not fall back to the current folder.
    const fs::path cwd = folder_.Path() / "cwd";
    // An ordinary visible file, of the kind the start deletes in a data folder, so a listing that
    // slipped into the current folder would remove it.
    ScratchFolder::WriteFile(cwd / "keep.txt", "x");
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. Only EXPECT checks stand between this line
    // and the restore at the end, since a failing ASSERT would return from the test and skip it.
    fs::current_path(cwd);
    for (std::string data : {std::string(), (folder_.Path() / "fehlt").string() + "/"}) {
        settings_.WriteText("Data", data);
        Create();
        EXPECT_TRUE(fs::exists(cwd / "keep.txt")) << data;
        EXPECT_TRUE(boxes_.shown.empty()) << data;
    }
    // Later tests in the same process would otherwise run inside this test's temporary folder.
    fs::current_path(before);
}

// A lock file that cannot be locked (here a folder in its place) leaves the start unable to tell whether
// another run works with the folder: it empties nothing, restores nothing and says why.
TEST_F(MainFormTest, StartThatCannotLockTheDataFolderTouchesNothing) {
    const fs::path data = folder_.Path() / "data";
    ScratchFolder::WriteFile(data / "Export-0.txt", "eines anderen Laufs");
    // A directory cannot be opened for writing: the attempt fails with EISDIR, which is 21 on
    // Linux and gives the "Fehler 21" in the message below.
    fs::create_directories(data / ".duvelin.lock");
    settings_.WriteText("Data", DataDir());
    // Stored only so that the placeholder found further down proves that nothing was restored from
    // the settings.
    settings_.WriteText("UserName", "anna@firma.example");

    TMainForm& form = Create();

    EXPECT_TRUE(form.StartRefused());
    EXPECT_EQ(form.ExitCode(), 1);
    EXPECT_TRUE(fs::exists(data / "Export-0.txt"));
    EXPECT_EQ(form.EUserName->text().toStdString(), TMainForm::PlaceholderUserName);
    // ASSERT and not EXPECT, because the next checks index shown[0], which would be out of range
    // if no message had come.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    EXPECT_EQ(boxes_.shown[0].text,
              "Duvelin kann den Datenordner \"" + DataDir() +
                  "\" nicht für sich reservieren: Die Sperrdatei \"" + DataDir() +
                  ".duvelin.lock\" lässt sich nicht öffnen oder sperren (Fehler 21).\r\n"
                  "Ohne sie könnte ein zweiter Lauf die Dateien dieses Laufs löschen; darum wurde nichts "
                  "gelöscht, gelesen oder gesendet. Bitte sorgen Sie dafür, dass dort eine gewöhnliche, "
                  "beschreibbare Datei angelegt werden kann, und starten Sie das Programm dann erneut.");
}

// Sets HOME for the life of the object.
class HomeFolder {
public:
    // Copies the old value before changing it, since the pointer from getenv may become invalid
    // once setenv has run.
    explicit HomeFolder(const std::string& home) {
        if (const char* old = std::getenv("HOME"))
            old_ = old;
        setenv("HOME", home.c_str(), 1);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    ~HomeFolder() {
        if (old_)
            setenv("HOME", old_->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    // Empty when HOME was not set at all, which differs from HOME set to an empty string.
    std::optional<std::string> old_;
};

// A "Data" setting that names a folder the user keeps files in (the home folder, its Desktop,
// Documents or Downloads, or a folder holding them) is refused before anything is deleted there.
TEST_F(MainFormTest, DataSettingThatNamesAUserFolderEmptiesNothing) {
    const fs::path home = folder_.Path() / "home";
    // Must exist before the first Create. Its destructor restores HOME on every way out of the
    // test, including the early return of a failing ASSERT.
    const HomeFolder setHome(home.string());
    // Besides the plain spellings with and without a final separator, "Downloads/./" names the
    // folder in a form that a mere text comparison would miss, and the last entry is the parent
    // that holds the whole home folder.
    const std::string cases[] = {
        home.string() + "/",
        home.string(),
        (home / "Desktop").string() + "/",
        (home / "Documents").string(),
        (home / "Downloads" / ".").string() + "/",
        folder_.Text() + "/",
    };
    for (const std::string& data : cases) {
        SCOPED_TRACE(data);
        // Written again for each case, so that a file deleted in one case does not also fail the
        // cases after it.
        for (const char* sub : {"", "Desktop", "Documents", "Downloads"})
            ScratchFolder::WriteFile(home / sub / "Brief.txt", "vom Benutzer");
        settings_.WriteText("Data", data);
        // boxes_ lives as long as the fixture. Without clearing, the second case would find two
        // messages and fail the size check.
        boxes_.shown.clear();

        TMainForm& form = Create();

        EXPECT_TRUE(form.StartRefused());
        EXPECT_EQ(form.ExitCode(), 1);
        // All four places are checked whichever one the case names. The missing lock file shows
        // that the refusal comes before the folder is even locked.
        for (const char* sub : {"", "Desktop", "Documents", "Downloads"}) {
            EXPECT_TRUE(fs::exists(home / sub / "Brief.txt")) << sub;
            EXPECT_FALSE(fs::exists(home / sub / ".duvelin.lock")) << sub;
        }
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
        // The message quotes the setting with a separator added where it lacks one, but otherwise
        // as written: "Downloads/./" appears unshortened.
        const std::string shown = data.ends_with('/') ? data : data + "/";
        EXPECT_EQ(
            boxes_.shown[0].text,
            "Der Datenordner \"" + shown +
                "\" ist kein eigener Ordner für Duvelin (zum Beispiel ein Laufwerk, Ihr Benutzerordner, "
                "der Desktop, die Dokumente, die Downloads, der Windows-Ordner oder der Programmordner).\r\n"
                "Duvelin löscht beim Start alle Dateien im Datenordner; darum muss die Einstellung "
                "\"Data\" einen Ordner nennen, der nur für Duvelin da ist. Es wurde nichts gelöscht, "
                "gelesen oder gesendet. Bitte lassen Sie die Einstellung auf einen eigenen Ordner ändern "
                "und starten Sie das Programm dann erneut.");
    }

    // A folder of its own inside the home folder is emptied as usual.
    settings_.WriteText("Data", (home / "Duvelin").string() + "/");
    // HOME still points to the same folder here, so this shows that lying below the home folder is
    // no reason for a refusal.
    ScratchFolder::WriteFile(home / "Duvelin" / "Export-0.txt", "alt");
    boxes_.shown.clear();
    TMainForm& form = Create();
    EXPECT_FALSE(form.StartRefused());
    EXPECT_FALSE(fs::exists(home / "Duvelin" / "Export-0.txt"));
    EXPECT_TRUE(boxes_.shown.empty());
}

// Without its trailing separator the setting still names the folder: its files go, and files beside it
// whose names begin with the folder's name stay.
TEST_F(MainFormTest, DataSettingWithoutTrailingSeparatorNamesTheFolder) {
    const fs::path data = folder_.Path() / "data";
    ScratchFolder::WriteFile(data / "Export-0.txt", "alt");
    // If the setting were used as a bare prefix, "data" followed by a wildcard would match this
    // neighbour too.
    ScratchFolder::WriteFile(folder_.Path() / "data-sicherung.txt", "daneben");
    settings_.WriteText("Data", data.string());

    TMainForm& form = Create();

    // The state holds the setting with its separator completed: ".../data" has become ".../data/".
    EXPECT_EQ(form.State().DataDir, DataDir());
    EXPECT_FALSE(fs::exists(data / "Export-0.txt"));
    EXPECT_TRUE(fs::exists(folder_.Path() / "data-sicherung.txt"));
    // The lock must lie inside the folder. A name joined without the separator would have put
    // "data.duvelin.lock" beside it.
    EXPECT_TRUE(fs::exists(data / ".duvelin.lock"));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainFormTest, StoredCredentialsAreRestoredButStepTwoWaitsForTheTest) {
    const std::string userName = "anna@firma.example";
    // A password whose first byte equals the user key's: its stored form holds a NUL byte.
    const std::string password = std::string(1, Scramble(userName, CredentialKey())[0]) + "eheim";
    const std::string stored = ScramblePassword(password, userName);
    // Secures the premise of the test: with a NUL as its first byte, the stored password would
    // come back empty if any step between settings and field treated it as a C string.
    ASSERT_EQ(stored[0], '\0');
    settings_.WriteText("UserName", userName);
    settings_.WriteText("Password", stored);
    // A stored name replaces the title "Duvelin" of a first start, and its umlaut checks that
    // UTF-8 text arrives unchanged.
    settings_.WriteText("Name", "Muster GmbH Datenübertragung");

    TMainForm& form = Create();

    EXPECT_EQ(form.EUserName->text().toStdString(), userName);
    EXPECT_EQ(form.EPassword->text().toStdString(), password);
    EXPECT_EQ(form.ProgTitle->text().toStdString(), "Muster GmbH Datenübertragung");
    EXPECT_TRUE(form.BtnCheckPassword->isEnabled());
    EXPECT_FALSE(form.PStep2->isEnabled());
    EXPECT_FALSE(form.State().LoginOk);
}

TEST_F(MainFormTest, TestButtonNeedsARealUserNameAndAPassword) {
    TMainForm& form = Create();
    struct Case {
        QString userName, password;
        bool enabled;
    };
    const Case cases[] = {
        {TMainForm::PlaceholderUserName, "", false},
        {TMainForm::PlaceholderUserName, "geheim", false},
        {"anna@firma.example", "", false},
        {"anna@firma.example", "geheim", true},
        {"", "geheim", true}, // an empty name is not the placeholder
        {QString(TMainForm::PlaceholderUserName).toUpper(), "x", true}, // compared exactly
    };
    for (const Case& c : cases) {
        // No UpdateForm call follows: the button has to react to the edits themselves. It is
        // checked only once both fields hold the case's values.
        form.EUserName->setText(c.userName);
        form.EPassword->setText(c.password);
        EXPECT_EQ(form.BtnCheckPassword->isEnabled(), c.enabled)
            << c.userName.toStdString() << " / " << c.password.toStdString();
    }
}

// One row of the table: the state put into the form, then the widgets expected from it. The rows
// are initialized by position, so a field that is moved or added here must be moved or added in
// each row as well.
struct StepCase {
    const char* name;
    bool loginOk;
    // Counts from the first source on: 2 ticks sources 0 and 1 and clears source 2.
    int ticked; // how many sources are ticked
    bool dataRead, uploadDone;
    // Needed because the result can depend on it: the tick is cleared without a login, set when
    // data was read and a source is ticked, and otherwise left as it was.
    bool tick2Before;
    // expected
    bool step2, readButton, step3, step4, tick1, tick2, tick3;
};

// GoogleTest finds this overload through the namespace of StepCase and prints the name of the row
// instead of its raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateFormTable : public MainFormTest, public testing::WithParamInterface<StepCase> {};

TEST_P(UpdateFormTable, EnablesStepsFromTheWizardState) {
    const StepCase& c = GetParam();
    TMainForm& form = Create();
    // Sets each box both ways, because the first source is already ticked in a new window. A row
    // with 0 would otherwise start with one source ticked.
    for (int i = 0; i < form.CheckGroup->Count(); ++i)
        form.CheckGroup->SetChecked(i, i < c.ticked);
    form.imgStep2->setVisible(c.tick2Before);
    form.State().LoginOk = c.loginOk;
    form.State().DataRead = c.dataRead;
    form.State().UploadDone = c.uploadDone;

    form.UpdateForm();

    EXPECT_TRUE(form.PStep1->isEnabled());
    EXPECT_EQ(form.PStep2->isEnabled(), c.step2);
    EXPECT_EQ(form.BtnReadData->isEnabled(), c.readButton);
    EXPECT_EQ(form.PStep3->isEnabled(), c.step3);
    EXPECT_EQ(form.BtnUpload->isEnabled(), c.step3);
    EXPECT_EQ(form.PStep4->isEnabled(), c.step4);
    EXPECT_EQ(form.BtnURL->isEnabled(), c.step4);
    EXPECT_EQ(!form.imgStep1->isHidden(), c.tick1);
    EXPECT_EQ(!form.imgStep2->isHidden(), c.tick2);
    EXPECT_EQ(!form.imgStep3->isHidden(), c.tick3);
    EXPECT_TRUE(form.imgStep4->isHidden());
    // Without a login the table makes no claim about the count, so it is compared only in rows
    // that have one.
    if (c.loginOk) {
        EXPECT_EQ(form.State().CheckedCount, c.ticked);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    States, UpdateFormTable,
    testing::Values(
        //        name                       login  ticked read   upload tick2  | step2 read   step3  step4  tick1  tick2  tick3
        StepCase{"NoLogin",                  false, 1,     true,  true,  true,  false, false, false, false, false, false, false},
        StepCase{"NothingTicked",            true,  0,     false, false, false, true,  false, false, false, true,  false, false},
        StepCase{"NothingTickedKeepsTick2",  true,  0,     true,  true,  true,  true,  false, false, false, true,  true,  false},
        StepCase{"NotRead",                  true,  1,     false, false, false, true,  true,  false, false, true,  false, false},
        StepCase{"FailedReadKeepsTick2",     true,  2,     false, true,  true,  true,  true,  false, false, true,  true,  false},
        StepCase{"ReadNotUploaded",          true,  1,     true,  false, false, true,  true,  true,  false, true,  true,  false},
        StepCase{"Uploaded",                 true,  3,     true,  true,  false, true,  true,  true,  true,  true,  true,  true}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });
// clang-format on

// The read step offers the sources by name, in this order (the first one ticked at start), and the
// keyboard passes through their boxes between the test button and the read button.
TEST_F(MainFormTest, ReadStepOffersTheSourcesInOrderAndTheKeyboardPassesThroughThem) {
    TMainForm& form = Create();

    QStringList labels;
    for (int i = 0; i < form.CheckGroup->Count(); ++i)
        labels.append(form.CheckGroup->ItemText(i));
    EXPECT_EQ(labels, QStringList({"Kalmora", "Outlook", "IncrediMail"}));

    const std::vector<QWidget*> expected{form.EUserName,
                                         form.EPassword,
                                         form.BtnCheckPassword,
                                         form.CheckGroup->Item(0),
                                         form.CheckGroup->Item(1),
                                         form.CheckGroup->Item(2),
                                         form.BtnReadData,
                                         form.BtnUpload,
                                         form.BtnURL,
                                         form.BtnClose};
    std::vector<QWidget*> chain;
    // Follows the ring of Tab stops and keeps only the listed widgets, since labels and containers
    // are links in it too. The walk normally ends back at EUserName after ten hits. An eleventh
    // hit also ends it, and the comparison then fails because the lists differ in length.
    QWidget* widget = form.EUserName;
    do {
        if (std::find(expected.begin(), expected.end(), widget) != expected.end())
            chain.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form.EUserName && chain.size() <= expected.size());
    EXPECT_EQ(chain, expected);
}

TEST_F(MainFormTest, TickingAloneDoesNotOpenTheReadButtonUntilAGroupEventRuns) {
    TMainForm& form = Create();
    // The first source is ticked at start and would open the read button as soon as the login is
    // set.
    form.CheckGroup->SetChecked(0, false);
    form.State().LoginOk = true;
    form.UpdateForm();
    // If the button were open already, its being open at the end would not show that the event did
    // it.
    ASSERT_FALSE(form.BtnReadData->isEnabled());

    // Ticking from code changes the box but does not make the form work out its steps again.
    form.CheckGroup->SetChecked(1, true);
    EXPECT_FALSE(form.BtnReadData->isEnabled());

    // Plays the mouse moving onto the group. sendEvent delivers at once, so the result can be
    // checked on the next line without running an event loop.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(form.CheckGroup, &enter);
    EXPECT_TRUE(form.BtnReadData->isEnabled());
}

TEST_F(MainFormTest, LoginStaysOkWhenTheFieldsChangeAfterwards) {
    TMainForm& form = Create();
    form.State().LoginOk = true;
    form.UpdateForm();
    // Either edit alone closes the test button, yet neither takes LoginOk back, so step 2 stays
    // open.
    form.EUserName->setText(TMainForm::PlaceholderUserName);
    form.EPassword->clear();
    EXPECT_TRUE(form.PStep2->isEnabled());
    EXPECT_FALSE(form.BtnCheckPassword->isEnabled());
}

TEST_F(MainFormTest, PortalAddressComesFromEverythingAfterTheFirstAt) {
    TMainForm& form = Create();
    const std::pair<const char*, const char*> cases[] = {
        {"anna@firma.example", "http://www.firma.example/tivra/"},
        {"a@b@c.example", "http://www.b@c.example/tivra/"},
        {"anna@", "http://www./tivra/"},
        {"anna@www.firma.example", "http://www.www.firma.example/tivra/"},
        {"ohne-at", nullptr},
        {"", nullptr},
    };
    for (const auto& [userName, address] : cases) {
        // opened_ keeps growing over the calls, so an address from the case before would spoil
        // this comparison.
        opened_.clear();
        form.EUserName->setText(QString::fromUtf8(userName));
        // Calls the handler directly, because step 4 is still closed and Qt ignores click() on a
        // disabled button.
        form.BtnURLClick();
        if (address)
            EXPECT_EQ(opened_, std::vector<std::string>{address}) << userName;
        else
            EXPECT_TRUE(opened_.empty()) << userName;
    }
}

TEST_F(MainFormTest, HelpAndMakerLinksOpenTheMakersPages) {
    TMainForm& form = Create();
    form.SpeedButton1->click();
    EXPECT_TRUE(form.FormHelp());
    form.LCopyright->OnClick();
    ASSERT_EQ(opened_.size(), 3u);
    EXPECT_TRUE(opened_[0].ends_with("/support/knowledgebase/?tree=28")) << opened_[0];
    EXPECT_EQ(opened_[1], opened_[0]);
    EXPECT_TRUE(opened_[2].starts_with("https://")) << opened_[2];
}

TEST_F(MainFormTest, BrokenSettingsFileIsReportedAndTheWindowStillOpens) {
    ScratchFolder::WriteFile(folder_ / "HKEY_CURRENT_USER.reg", "REGEDIT4\n\nkein gültiger Eintrag\n");
    // A start normally writes missing values. The comparison at the end shows that it leaves a
    // file it cannot read exactly as it was.
    const std::string before = ScratchFolder::ReadFile(folder_ / "HKEY_CURRENT_USER.reg");

    TMainForm& form = Create();

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    // The message names the whole path and the line; the temporary folder's name may hold digits of
    // its own, so the line number is looked for in what is left without the path: the only number.
    std::string text = boxes_.shown[0].text;
    const std::string path = folder_ / "HKEY_CURRENT_USER.reg";
    const auto at = text.find(path);
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, path.size());
    std::vector<std::string> numbers;
    // Collects whole runs of digits, so that a 13 or 31 is not mistaken for the expected 3.
    for (std::size_t i = 0; i < text.size();) {
        // The message holds UTF-8 text, whose bytes above 127 are negative where char is signed,
        // and isdigit is undefined for such values.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        numbers.push_back(text.substr(i, end - i));
        i = end;
    }
    EXPECT_EQ(numbers, std::vector<std::string>{"3"}) << boxes_.shown[0].text;
    EXPECT_EQ(ScratchFolder::ReadFile(folder_ / "HKEY_CURRENT_USER.reg"), before);
    EXPECT_TRUE(form.PStep1->isEnabled());
}

TEST_F(MainFormTest, CloseButtonEndsTheMessageLoop) {
    TMainForm& form = Create();
    form.show();
    // Fires only once exec is running. An exit requested before that would have no effect, and the
    // loop would go on.
    QTimer::singleShot(0, form.BtnClose, &QPushButton::click);
    // Turns a button that does not end the loop into a failure after 10 seconds instead of a test
    // run that hangs. Its exit code 1 also differs from the 0 expected of the button.
    QTimer watchdog;
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        QApplication::exit(1);
    });
    watchdog.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

} // namespace
} // namespace duvelin
