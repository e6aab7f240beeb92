/*
 * Turns numeric failure codes into the German sentences that reach the upload log. The libcurl
 * overloads choose a phrase, by table or by a single comparison, and pass it through one helper
 * that adds the number and the full stop. A code without a phrase of its own still gives a
 * complete sentence.
 */
#include "upload/HttpErrorText.h"

namespace duvelin {
namespace {

// `text` is a phrase without a full stop, since WithCode continues the sentence.
struct CodeText {
    CURLcode code;
    const char* text;
};

// The failures an exchange with the portal can meet; everything else gets the general text.
constexpr CodeText Texts[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, "Das Übertragungsprotokoll wird nicht unterstützt"},
    {CURLE_FAILED_INIT, "Die Übertragung konnte nicht vorbereitet werden"},
    {CURLE_URL_MALFORMAT, "Die Adresse des Servers ist ungültig"},
    {CURLE_COULDNT_RESOLVE_PROXY, "Der Name des Proxy-Servers konnte nicht aufgelöst werden"},
    {CURLE_COULDNT_RESOLVE_HOST, "Der Name des Servers konnte nicht aufgelöst werden"},
    {CURLE_COULDNT_CONNECT, "Keine Verbindung zum Server möglich"},
    {CURLE_WEIRD_SERVER_REPLY, "Der Server hat eine ungültige Antwort gesendet"},
    {CURLE_PARTIAL_FILE, "Die Antwort des Servers ist unvollständig"},
    {CURLE_HTTP_RETURNED_ERROR, "Der Server hat einen Fehler gemeldet"},
    {CURLE_WRITE_ERROR, "Die Antwort des Servers konnte nicht verarbeitet werden"},
    {CURLE_READ_ERROR, "Die zu sendenden Daten konnten nicht gelesen werden"},
    {CURLE_OUT_OF_MEMORY, "Nicht genügend Arbeitsspeicher"},
    {CURLE_OPERATION_TIMEDOUT, "Zeitüberschreitung: der Server antwortet nicht"},
    {CURLE_RANGE_ERROR, "Der Server hat die Anfrage nicht verstanden"},
    {CURLE_ABORTED_BY_CALLBACK, "Die Übertragung wurde abgebrochen"},
    {CURLE_BAD_FUNCTION_ARGUMENT, "Interner Fehler bei der Übertragung"},
    {CURLE_INTERFACE_FAILED, "Die Netzwerkschnittstelle ist nicht nutzbar"},
    {CURLE_TOO_MANY_REDIRECTS, "Zu viele Weiterleitungen"},
    {CURLE_GOT_NOTHING, "Der Server hat die Verbindung ohne Antwort beendet"},
    {CURLE_SEND_ERROR, "Fehler beim Senden der Daten"},
    {CURLE_RECV_ERROR, "Fehler beim Empfangen der Antwort"},
    {CURLE_SEND_FAIL_REWIND, "Die Daten konnten nicht erneut gesendet werden"},
    {CURLE_AGAIN, "Der Server ist zurzeit nicht bereit"},
};

// CURLE_COULDNT_CONNECT (7) gives "Keine Verbindung zum Server möglich (libcurl-Fehler 7).". The
// three libcurl enums number their codes separately, so 7 is also CURLUE_OUT_OF_MEMORY: only the
// phrase tells them apart.
std::string WithCode(const std::string& text, long code) {
    return text + " (libcurl-Fehler " + std::to_string(code) + ").";
}

} // namespace

std::string HttpErrorText(CURLcode code) {
    for (const CodeText& entry : Texts) {
        if (entry.code == code)
            return WithCode(entry.text, code);
    }
    // Reached by codes missing from the table; the number is then the only clue to the cause.
    return WithCode("Fehler bei der Übertragung", code);
}

std::string HttpStartErrorText(CURLMcode code) {
    if (code == CURLM_OUT_OF_MEMORY)
        return WithCode("Nicht genügend Arbeitsspeicher", code);
    return WithCode("Die Übertragung konnte nicht gestartet werden", code);
}

// Chosen by the enum type alone, so a CURLUcode must not be cast to CURLcode or long on its way
// here.
std::string HttpStartErrorText(CURLUcode code) {
    if (code == CURLUE_OUT_OF_MEMORY)
        return WithCode("Nicht genügend Arbeitsspeicher", code);
    return WithCode("Die Adresse des Servers ist ungültig", code);
}

// Does not use WithCode, whose text would call this number a libcurl error.
Status HostNameFailure(const std::string& host, int idnCode) {
    return Status::Failed(idnCode, "Der Servername " + host + " ist ungültig (IDN-Fehler " +
                                       std::to_string(idnCode) + ").");
}

} // namespace duvelin
