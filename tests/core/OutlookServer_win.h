#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

namespace duvelin {

// One call that reached an object of the server through IDispatch::Invoke.
struct DispatchCall {
    std::string text; // "<object>.<member>(<arguments>)", for example "Items.Item(2)" or "Item1.FirstName"
    WORD flags = 0;
    LCID locale = 0;
    UINT namedArguments = 0;
};

// How one property of an item answers: it fills `result`, or fails with an HRESULT (and may fill
// `exception` for DISP_E_EXCEPTION).
using PropertyAnswer = std::function<HRESULT(VARIANT& result, EXCEPINFO* exception)>;

// A stand-in for Outlook's automation server inside the test process: a class object registered with
// CoRegisterClassObject and the program identifier "Outlook.Application" mapped to it in the user's
// classes (HKEY_CURRENT_USER\Software\Classes; under Wine also the machine's), so that CLSIDFromProgID
// and CoCreateInstance reach it.
// Its objects answer the part of Outlook's object model that the contacts reader calls, through a
// hand-written IDispatch: the application's GetNameSpace("MAPI"), the namespace's PickFolder, the
// folder's AddressBookName and Items, the items' Count and Item(i), and each item's properties. COM
// must be initialised on the thread, which is the only one that may call the objects.
class OutlookServer {
public:
    struct Item {
        // Names as Outlook spells them (matched without regard to case); every other name is unknown.
        std::map<std::wstring, PropertyAnswer> properties;
    };

    OutlookServer();
    ~OutlookServer();
    OutlookServer(const OutlookServer&) = delete;
    OutlookServer& operator=(const OutlookServer&) = delete;

    // Empty when the server is ready, else why it could not be registered.
    const std::string& RegistrationError() const { return registrationError_; }
    // True when the classes it would write to name an "Outlook.Application" already, which the server
    // leaves alone; it is then not registered.
    bool ProgIdTaken() const { return progIdTaken_; }

    // A "Members" property of a distribution list: an object whose "Items" has this "Count".
    PropertyAnswer Members(int count);

    std::wstring folderName = L"Kontakte";
    // False: PickFolder answers Nothing, as when the user closes Outlook's folder dialog.
    bool folderPicked = true;
    std::vector<Item> items;

    std::vector<DispatchCall> calls;
    // The locale of every name look-up (GetIDsOfNames).
    std::vector<LCID> lookupLocales;
    // Objects handed out and not yet released; instances of the application created.
    int liveObjects = 0;
    int applicationsCreated = 0;

private:
    class Factory;
    friend class Factory;
    class DispatchObject;
    friend class DispatchObject;

    IDispatch* MakeApplication();
    IDispatch* MakeFolder();
    IDispatch* MakeItem(std::size_t index);

    std::string registrationError_;
    Factory* factory_ = nullptr;
    DWORD cookie_ = 0;
    std::vector<HKEY> ownedProgIdRoots_;
    bool progIdTaken_ = false;
};

} // namespace duvelin
