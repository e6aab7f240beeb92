// The Outlook contacts reader's whole run through COM: CLSIDFromProgID, CoCreateInstance and IDispatch
// calls on a stand-in for Outlook's automation server that lives in the test process.

#include "MemorySettings.h"
#include "OutlookServer_win.h"
#include "ScratchFolder.h"
#include "common/CodePage.h"
#include "common/ComApartment.h"
#include "common/Error.h"
#include "readers/OutlookFields.h"
#include "readers/OutlookReader.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <oleauto.h>

namespace duvelin {
namespace {

// An answer that gives a copy of `value` (a BSTR is copied, a reference still points at its target).
PropertyAnswer Returns(VARIANT value) {
    // Takes over the caller's VARIANT as it is, with whatever BSTR it owns, so the caller must not
    // clear its own. The clearing happens once, when the last copy of the answer goes.
    auto held = std::shared_ptr<VARIANT>(new VARIANT(value), [](VARIANT* v) {
        VariantClear(v);
        delete v;
    });
    return [held](VARIANT& result, EXCEPINFO*) {
        return VariantCopy(&result, held.get());
    };
}

// The type is set first, and `fill` must then set the union member that belongs to it, such as
// date for VT_DATE; VT_NULL needs none. There is no VariantClear here, since Returns takes over
// the value.
template <class Fill> PropertyAnswer Scalar(VARTYPE type, Fill fill) {
    VARIANT value;
    VariantInit(&value);
    value.vt = type;
    fill(value);
    return Returns(value);
}

PropertyAnswer Text(const wchar_t* text) {
    return Scalar(VT_BSTR, [text](VARIANT& v) { v.bstrVal = SysAllocString(text); });
}

// A value held by reference: the answer points at storage that the item keeps.
template <class T> PropertyAnswer ByRef(VARTYPE type, std::shared_ptr<T> storage) {
    // Capturing `storage` keeps the target alive as long as the answer exists. Clearing a VT_BYREF
    // VARIANT leaves its target alone, so reading the value does not free it.
    return [type, storage](VARIANT& result, EXCEPINFO*) {
        result.vt = VT_BYREF | type;
        result.byref = storage.get();
        return S_OK;
    };
}

PropertyAnswer ByRefText(const wchar_t* text) {
    // A by-reference BSTR is a pointer to the BSTR variable, so that variable lives on the heap
    // too and is freed along with its string.
    auto storage = std::shared_ptr<BSTR>(new BSTR(SysAllocString(text)), [](BSTR* b) {
        SysFreeString(*b);
        delete b;
    });
    return ByRef(VT_BSTR, storage);
}

PropertyAnswer ByRefVariantI4(LONG number) {
    // Gives VT_BYREF | VT_VARIANT around a VT_I4, two steps to the number. Plain delete is enough
    // because a VT_I4 owns nothing.
    auto storage = std::shared_ptr<VARIANT>(new VARIANT, [](VARIANT* v) { delete v; });
    VariantInit(storage.get());
    storage->vt = VT_I4;
    storage->lVal = number;
    return ByRef(VT_VARIANT, storage);
}

// A property that raises, as Outlook does for fields its security guard withholds.
PropertyAnswer Fails() {
    return [](VARIANT&, EXCEPINFO* exception) {
        if (exception) {
            *exception = {};
            // The caller of Invoke owns this string and frees it. DISP_E_EXCEPTION is what tells
            // it that the EXCEPINFO is filled.
            exception->bstrDescription = SysAllocString(L"Zugriff verweigert");
            exception->scode = E_ACCESSDENIED;
        }
        return HRESULT(DISP_E_EXCEPTION);
    };
}

// A record line from the values of the named properties; every other column empty.
std::string Line(const std::map<std::string, std::string>& byProperty) {
    // Looking up by property fills both columns of a property that occurs twice: one
    // GovernmentIDNumber entry appears in columns 44 and 46. The last column has its tab as well.
    std::string line;
    for (const OutlookColumn& column : OutlookColumns) {
        if (auto found = byProperty.find(std::string(column.property)); found != byProperty.end())
            line += found->second;
        line += '\t';
    }
    return line + "\r\n";
}

// The bytes of a file named by its UTF-8 path.
std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    // Binary mode keeps each CR LF as two bytes, which the comparison relies on. A file that
    // cannot be opened reads as empty.
    if (std::FILE* file = OpenCFile(path, "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// Member order matters: the apartment object is built before the server and destroyed after it, so
// it spans the server's whole life.
class OutlookComTest : public testing::Test {
protected:
    void SetUp() override {
        if (server_.ProgIdTaken())
            GTEST_SKIP() << server_.RegistrationError();
        ASSERT_EQ(server_.RegistrationError(), "");
        // The folder ends in a backslash and the reader adds a separator of its own, so the path
        // expected below has two in a row.
        settings_.WriteText("Data", folder_.Text() + "\\");
    }

    OutlookRead Run() {
        return ReadOutlookContacts(CreateOleObject, settings_, RegionalSettings::German(), {});
    }

    ComApartment apartment_;
    OutlookServer server_;
    ScratchFolder folder_;
    MemorySettings backend_;
    SettingsStore settings_{backend_};
};

TEST_F(OutlookComTest, WritesTheFolderThroughAutomation) {
    server_.folderName = L"Kontakte: B\u00fcro/\u00c4rzte";
    server_.items = {
        {{
            {L"FirstName", Text(L"J\u00fcrgen")},
            {L"LastName", Text(L"\u0141\u00f3d\u017a \u20ac")}, // Ł and ź are not in code page 1252
            {L"Body", Text(L"Zeile 1\r\nZeile 2\tEnde")},
            {L"Birthday", Scalar(VT_DATE, [](VARIANT& v) { v.date = 45292.75; })},
            {L"LastModificationTime", Scalar(VT_DATE, [](VARIANT& v) { v.date = 45000.999; })},
            {L"Anniversary", ByRef(VT_DATE, std::make_shared<DATE>(36585.5))},
            {L"HomeAddressStreet", ByRefText(L"Hauptstra\u00dfe 1")},
            {L"Account", ByRefVariantI4(7)},
            {L"GovernmentIDNumber", Text(L"X-1")},
            {L"User1", Scalar(VT_CY, [](VARIANT& v) { v.cyVal.int64 = 123456789; })},
            {L"User2", Scalar(VT_R8, [](VARIANT& v) { v.dblVal = 1234.5; })},
            {L"User3", Scalar(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; })},
            {L"User4", Scalar(VT_NULL, [](VARIANT&) {})},
            {L"Mileage", Scalar(VT_R4, [](VARIANT& v) { v.fltVal = -1.5f; })},
            {L"Size", Scalar(VT_I4, [](VARIANT& v) { v.lVal = 48213; })},
            {L"Gender", Scalar(VT_I2, [](VARIANT& v) { v.iVal = -2; })},
            {L"EntryID", Scalar(VT_I8, [](VARIANT& v) { v.llVal = -9007199254740993; })},
            {L"Email1Address", Scalar(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; })},
            {L"Categories", Scalar(VT_ERROR, [](VARIANT& v) { v.scode = DISP_E_PARAMNOTFOUND; })},
            {L"CompanyName", Fails()},
        }},
        {{
            {L"DLName", Text(L"Team S\u00fcd")},
            {L"Members", server_.Members(3)},
            {L"FullName", Text(L"Team S\u00fcd")},
        }},
        {},
    };

    const OutlookRead read = Run();

    const std::string name = "Outlook-Kontakte_ B\xc3\xbcro_\xc3\x84rzte.txt"; // the path in UTF-8
    EXPECT_EQ(read.folderName, "Kontakte: B\xfcro/\xc4rzte");
    EXPECT_EQ(read.path.text, folder_.Text() + "\\\\" + name);
    EXPECT_EQ(read.lineCount, 3);
    EXPECT_TRUE(read.written.Ok()) << read.written.Text();
    const std::wstring wideName = folder_.Path().wstring() + L"\\Outlook-Kontakte_ B\u00fcro_\u00c4rzte.txt";
    // Asks Windows by the UTF-16 name, so a file created under a wrongly converted name would not
    // be found.
    EXPECT_NE(GetFileAttributesW(wideName.c_str()), INVALID_FILE_ATTRIBUTES);

    // Dates lose their fraction without rounding: 45000.999 is still 15.03.2023. Currency counts
    // ten-thousandths, so 123456789 gives 12345,6789. The EntryID value is -(2^53 + 1), which a
    // double cannot hold, so a detour through floating point would show. User4, Email1Address,
    // Categories and CompanyName are absent because a null, an empty object, an error value and a
    // raised exception leave the column empty. Some literals are split because a following d or e
    // would be read as part of the hex escape.
    const std::string contact = Line({
        {"FirstName", "J\xfcrgen"},
        {"LastName", std::string("?\xf3") + "d? \x80"},
        {"Body", "Zeile 1  Zeile 2 Ende"},
        {"Birthday", "01.01.2024"},
        {"LastModificationTime", "15.03.2023"},
        {"Anniversary", "29.02.2000"},
        {"HomeAddressStreet", std::string("Hauptstra\xdf") + "e 1"},
        {"Account", "7"},
        {"GovernmentIDNumber", "X-1"},
        {"User1", "12345,6789"},
        {"User2", "1234,5"},
        {"User3", "True"},
        {"Mileage", "-1,5"},
        {"Size", "48213"},
        {"Gender", "-2"},
        {"EntryID", "-9007199254740993"},
    });
    // DLName and Members are no columns, so the list shows only its FullName. The item without
    // properties still gets its line, and a blank line closes the file.
    EXPECT_EQ(ReadFileBytes(read.path.text),
              "#Data: Outlook\r\n#Lines: 3\r\n" + OutlookHeaderLine() + contact +
                  Line({{"FullName", std::string("Team S\xfc") + "d"}}) + Line({}) + "\r\n");

    // Every reference handed out came back, the application's included.
    EXPECT_EQ(server_.applicationsCreated, 1);
    EXPECT_EQ(server_.liveObjects, 0);
}

TEST_F(OutlookComTest, CallsAreLateBoundWithTheAutomationFlagsAndLocales) {
    server_.items = {{{{L"FirstName", Text(L"Anna")}}},
                     {{{L"DLName", Text(L"Liste")}, {L"Members", server_.Members(2)}}}};

    Run();

    std::vector<std::string> calls;
    for (const DispatchCall& call : server_.calls)
        calls.push_back(call.text);
    // Only names the item knows reach Invoke, so a failed lookup leaves no entry here; those are
    // counted through `lookupLocales` below.
    const std::vector<std::string> start = {"Application.GetNameSpace(\"MAPI\")",
                                            "NameSpace.PickFolder",
                                            "Folder.AddressBookName",
                                            "Folder.Items",
                                            "Items.Count",
                                            "Folder.Items",
                                            "Items.Count",
                                            "Folder.Items",
                                            "Items.Count",
                                            "Folder.Items",
                                            "Items.Item(1)",
                                            "Item1.FirstName", // DLName and the rest are unknown to a contact
                                            "Folder.Items",
                                            "Items.Item(2)",
                                            "Item2.DLName",
                                            "Item2.Members",
                                            "Members.Items",
                                            "MemberItems.Count"};
    EXPECT_EQ(calls, start);

    for (const DispatchCall& call : server_.calls) {
        // The recorded text shows arguments in brackets, so a closing one marks a call that has
        // some. Those go out as methods only; a bare name could be a method or a property, so both
        // flags are set.
        const bool withArguments = call.text.back() == ')';
        EXPECT_EQ(call.flags, withArguments ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET)
            << call.text;
        EXPECT_EQ(call.locale, 0u) << call.text;
        EXPECT_EQ(call.namedArguments, 0u) << call.text;
    }
    // Names are looked up in the thread's locale: the 18 calls and every name that an item did not know.
    EXPECT_EQ(server_.lookupLocales.size(), 18u + 101u + 1u + 102u);
    for (LCID locale : server_.lookupLocales)
        EXPECT_EQ(locale, GetThreadLocale());
}

TEST_F(OutlookComTest, FolderDialogClosedWithoutChoiceFailsAndReleasesEverything) {
    server_.folderPicked = false;
    try {
        Run();
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("AddressBookName"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
    EXPECT_EQ(server_.liveObjects, 0);
}

} // namespace
} // namespace duvelin
