// What a screen reader finds in each window: every control's role and German name, in the order it
// walks them, and the description of controls whose meaning is a picture.
#include "WindowSet.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace duvelin {
namespace {

// Shows each window of a WindowSet in turn, flattens its accessibility tree into indented text
// lines and compares them with lists written out by hand. Tree starts at the window's own
// interface, Walk adds one line per node and then goes into its children, and RoleName supplies
// the word before the colon. Walk leaves out invisible nodes, so a window has to be shown, and its
// events processed, before its tree is read. A role without a word of its own comes out as its
// number, so it shows up as a readable mismatch instead of stopping the test.
std::string RoleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Window:
        return "window";
    case QAccessible::Dialog:
        return "dialog";
    case QAccessible::Client:
        return "client";
    case QAccessible::Grouping:
        return "group";
    case QAccessible::StaticText:
        return "text";
    case QAccessible::Graphic:
        return "picture";
    case QAccessible::EditableText:
        return "field";
    case QAccessible::PushButton:
        return "button";
    case QAccessible::CheckBox:
        return "check box";
    case QAccessible::ProgressBar:
        return "progress";
    case QAccessible::ScrollBar:
        return "scroll bar";
    case QAccessible::Link:
        return "link";
    default:
        return "role " + std::to_string(int(role));
    }
}

// "role: name" of every visible node below the interface, depth first: the order a screen reader walks.
void Walk(QAccessibleInterface* node, std::vector<std::string>& out, int depth = 0) {
    // An invisible node ends the walk for its whole subtree, so visible children below it would
    // not be listed either. The null check covers a window or child without an interface.
    if (!node || node->state().invisible)
        return;
    // Takes the text by value because replace() changes the string in place. Only CR LF pairs
    // become a space; a lone LF would stay in the line. The result is UTF-8, like the umlauts in
    // the expected lists.
    auto shown = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).toStdString();
    };
    // Two spaces per level: a label at depth 2 gives "    text: Passwort:". A node without a name
    // still gets its line, which then ends in ": " with the trailing space.
    std::string line = std::string(std::size_t(depth) * 2, ' ') + RoleName(node->role()) + ": " +
                       shown(node->text(QAccessible::Name));
    const QString description = node->text(QAccessible::Description);
    if (!description.isEmpty())
        line += " (" + shown(description) + ")";
    // Added before the children are visited, so a parent's line stands directly above those of its
    // subtree.
    out.push_back(line);
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), out, depth + 1);
}

// The window itself is at depth 0 and gives the first, unindented line. The interface belongs to
// Qt's accessibility cache and is not deleted here.
std::vector<std::string> Tree(QWidget* window) {
    std::vector<std::string> lines;
    Walk(QAccessible::queryAccessibleInterface(window), lines);
    return lines;
}

// Written down once from the windows as designed; the ticks of the steps are shown, as after each step.
TEST(Accessibility, EveryControlHasItsRoleAndGermanName) {
    // Keyed by the names that WindowSet gives its windows. Order, indentation and trailing spaces
    // all count, since the lists are compared as whole vectors.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"MainForm",
         {"client: Orbanel-Duvelin",
          "  text: Duvelin",
          "  picture: Logo",
          "  text: Dieses Programm dient dazu, Daten von Ihrem Arbeitsplatz-Computer in das Service-Portal "
          "zu übertragen.",
          "  text: Schritt 1: Zugangsdaten Ihrer Website eingeben und testen",
          "  client: Schritt 1",
          "    text: Bitte geben Sie die Zugangsdaten zu Ihrer Website an. Klicken Sie auf Passwort testen, "
          "um zu erfahren, ob die Daten richtig sind.",
          "    text: Benutzername:",
          "    field: Benutzername (Bitte geben Sie hier den kompletten Benutzernamen zu Ihrem TIVRA-Zugang "
          "ein. Das Format ist benutzer@ihre-domain.example)",
          "    text: Passwort:",
          "    field: Passwort",
          "    button: Passwort testen",
          "    picture: Schritt 1 erledigt",
          "  client: Schritt 2",
          "    text: Schritt 2: Daten auslesen",
          "    text: Bitte haken Sie die Programme an, aus denen Daten ausgelesen werden sollen. Klicken Sie "
          "auf Daten auslesen, um den Export der Daten zu starten.",
          "    group: Programme zum Auslesen",
          "      check box: Kalmora",
          "      check box: Outlook",
          "      check box: IncrediMail",
          "    button: Daten auslesen starten",
          "    picture: Schritt 2 erledigt",
          "  client: Schritt 3",
          "    text: Schritt 3: Daten hochladen",
          "    text: Klicken Sie auf Upload starten, um die Daten in das ServicePortal zu laden.",
          "    button: Daten hochladen",
          "    picture: Schritt 3 erledigt",
          "  client: Schritt 4",
          "    text: Schritt 4: Daten im ServicePortal aktivieren",
          "    text: Klicken Sie auf ServicePortal starten, um die Daten im Portal zu aktivieren.",
          "    button: ServicePortal starten",
          "    picture: Schritt 4 erledigt",
          "  button: Hilfe (Öffnet die Hilfe im Browser (F1).)",
          "  text: © Orbanel Software – www.orbanel.example (Öffnet die Website im Browser.)",
          "  text: Version vom 2012/02/03",
          "  button: Programm beenden"}},
        {"DataUpload",
         {"dialog: Daten hochladen",
          "  text: Ziel:", "  text: ", "  text: Datei:", "  text: ", "  progress: Fortschritt",
          "  field: Protokoll", "    client: ", "  button: Abbruch", "  button: OK"}},
        {"DBSync",
         {"dialog: Datenbank auslesen", "  text: ", "  progress: Fortschritt", "  field: Protokoll",
          "    client: ", "  button: Abbruch", "  button: OK"}},
        {"IncrediMailSync",
         {"dialog: IncrediMail auslesen",
          "  text: Falls das Programm an dieser Stelle stockt, könnte das daran liegen, dass Sie IncrediMail "
          "noch geöffnet haben.",
          "  field: Protokoll", "    client: ", "  button: Abbrechen"}},
        {"OutlookSync",
         {"dialog: Outlook-Adressen auslesen",
          "  text: Achtung:  Es erscheint ein Meldungsfenster von Outlook Bitte bestätigen Sie den "
          "Daten-Zugriff und  wählen Sie den Ordner mit den Outlook-Kontakten, die Sie auslesen wollen.  ",
          "  progress: Fortschritt", "  field: Protokoll", "    client: ", "  button: Abbruch",
          "  button: OK"}},
    };
    WindowSet set;
    // Walk skips what is hidden, so the four "erledigt" pictures are listed only if their labels
    // are shown. Called while the form is still closed, show() makes them appear together with it.
    for (QLabel* tick :
         {set.mainForm().imgStep1, set.mainForm().imgStep2, set.mainForm().imgStep3, set.mainForm().imgStep4})
        tick->show();
    for (const auto& [name, window] : set.windows) {
        // One EXPECT_EQ serves all windows, so the trace tells which one a failure belongs to.
        SCOPED_TRACE(name);
        window->show();
        // Lets the events queued by show() run, so the tree is read from a window that is fully
        // set up.
        QApplication::processEvents();
        // A window without an entry makes at() throw, which fails the test; an entry without a
        // window goes unnoticed. After a mismatch the loop goes on to the remaining windows.
        EXPECT_EQ(Tree(window), expected.at(name));
        window->hide();
    }
}

} // namespace
} // namespace duvelin
