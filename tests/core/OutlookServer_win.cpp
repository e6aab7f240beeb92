#include "OutlookServer_win.h"

#include <cstring>
#include <objbase.h>
#include <oleauto.h>
#include <utility>

namespace duvelin {

namespace {

// Chosen for these tests; no real class has it.
constexpr CLSID TestOutlookClassId = {
    0x5c1d3f2e, 0x8a4b, 0x4e6c, {0x9d, 0x7f, 0x0b, 0x2a, 0x6e, 0x4c, 0x8d, 0x15}};
constexpr const char* TestOutlookClassIdText = "{5C1D3F2E-8A4B-4E6C-9D7F-0B2A6E4C8D15}";
constexpr const char* ProgIdKey = "Software\\Classes\\Outlook.Application";

std::string Utf8(const wchar_t* text, UINT length) {
    if (!text || length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), size, nullptr, nullptr);
    return out;
}

std::string ArgumentText(const VARIANT& argument) {
    switch (argument.vt) {
    case VT_BSTR:
        return "\"" + Utf8(argument.bstrVal, SysStringLen(argument.bstrVal)) + "\"";
    case VT_I4:
        return std::to_string(argument.lVal);
    default:
        return "vt" + std::to_string(argument.vt);
    }
}

enum class ProgIdEntry { Written, Taken, Failed };

// Maps the program identifier to the test class in the classes of `root`, unless it names a class
// there already.
ProgIdEntry WriteProgId(HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, ProgIdKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return ProgIdEntry::Taken;
    }
    const std::string classIdKey = std::string(ProgIdKey) + "\\CLSID";
    if (RegCreateKeyExA(root, classIdKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return ProgIdEntry::Failed;
    const LONG result =
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(TestOutlookClassIdText),
                       DWORD(strlen(TestOutlookClassIdText) + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? ProgIdEntry::Written : ProgIdEntry::Failed;
}

bool ProgIdFindsTestClass() {
    CLSID classId{};
    return SUCCEEDED(CLSIDFromProgID(L"Outlook.Application", &classId)) &&
           IsEqualCLSID(classId, TestOutlookClassId);
}

HRESULT Raise(EXCEPINFO* exception, const wchar_t* description) {
    if (exception) {
        *exception = {};
        exception->bstrSource = SysAllocString(L"Outlook (Test)");
        exception->bstrDescription = SysAllocString(description);
        exception->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
}

HRESULT ReturnObject(IDispatch* object, VARIANT& result) {
    result.vt = VT_DISPATCH;
    result.pdispVal = object; // the caller takes over the reference
    return S_OK;
}

} // namespace

// One object of the model: a table of members, called late-bound by name.
class OutlookServer::DispatchObject final : public IDispatch {
public:
    using Member = std::function<HRESULT(const std::vector<const VARIANT*>& args, VARIANT& result,
                                         EXCEPINFO* exception)>;

    DispatchObject(OutlookServer& server, std::string name,
                   std::vector<std::pair<std::wstring, Member>> members)
        : server_(server), name_(std::move(name)), members_(std::move(members)) {
        ++server_.liveObjects;
    }
    ~DispatchObject() { --server_.liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        server_.lookupLocales.push_back(locale);
        for (UINT i = 0; i < count; ++i)
            ids[i] = DISPID_UNKNOWN;
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (lstrcmpiW(members_[i].first.c_str(), names[0]) == 0) {
                ids[0] = DISPID(i + 1);
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT*) override {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (id < 1 || std::size_t(id) > members_.size())
            return DISP_E_MEMBERNOTFOUND;
        const auto& [memberName, member] = members_[std::size_t(id - 1)];

        // Automation passes positional arguments last to first.
        std::vector<const VARIANT*> args;
        std::string argumentText;
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            args.push_back(&params->rgvarg[i]);
            argumentText += (argumentText.empty() ? "" : ", ") + ArgumentText(params->rgvarg[i]);
        }
        std::string text = name_ + "." + Utf8(memberName.c_str(), UINT(memberName.size()));
        if (!args.empty())
            text += "(" + argumentText + ")";
        server_.calls.push_back({text, flags, locale, params ? params->cNamedArgs : 0});

        VARIANT answer;
        VariantInit(&answer);
        const HRESULT outcome = member(args, answer, exception);
        if (SUCCEEDED(outcome) && result)
            *result = answer;
        else
            VariantClear(&answer);
        return outcome;
    }

private:
    OutlookServer& server_;
    std::string name_;
    std::vector<std::pair<std::wstring, Member>> members_;
    ULONG references_ = 1;
};

// The class object that CoCreateInstance asks for a new application. It lives as long as the server.
class OutlookServer::Factory final : public IClassFactory {
public:
    explicit Factory(OutlookServer& server) : server_(server) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ++server_.applicationsCreated;
        IDispatch* application = server_.MakeApplication();
        const HRESULT result = application->QueryInterface(riid, out);
        application->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    OutlookServer& server_;
    ULONG references_ = 1;
};

OutlookServer::OutlookServer() : factory_(new Factory(*this)) {
    // Windows merges the user's classes into HKEY_CLASSES_ROOT. Wine 8 reads only the machine's, which
    // a Wine prefix lets its user write: there the mapping goes into both.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string rootName =
            root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
        switch (WriteProgId(root)) {
        case ProgIdEntry::Taken:
            progIdTaken_ = true;
            registrationError_ = rootName + ProgIdKey + " exists already";
            return;
        case ProgIdEntry::Failed:
            registrationError_ = "cannot write " + rootName + ProgIdKey;
            return;
        case ProgIdEntry::Written:
            ownedProgIdRoots_.push_back(root);
            break;
        }
        if (ProgIdFindsTestClass())
            break;
    }
    if (!ProgIdFindsTestClass()) {
        registrationError_ = "CLSIDFromProgID does not find the test class";
        return;
    }
    const HRESULT result = CoRegisterClassObject(TestOutlookClassId, factory_, CLSCTX_INPROC_SERVER,
                                                 REGCLS_MULTIPLEUSE, &cookie_);
    if (FAILED(result))
        registrationError_ = "CoRegisterClassObject failed: " + std::to_string(result);
}

OutlookServer::~OutlookServer() {
    if (cookie_)
        CoRevokeClassObject(cookie_);
    for (HKEY root : ownedProgIdRoots_)
        RegDeleteTreeA(root, ProgIdKey);
    delete factory_;
}

PropertyAnswer OutlookServer::Members(int count) {
    auto memberCount = [count](auto&, VARIANT& result, EXCEPINFO*) {
        result.vt = VT_I4;
        result.lVal = count;
        return S_OK;
    };
    auto memberItems = [this, memberCount](auto&, VARIANT& result, EXCEPINFO*) {
        return ReturnObject(new DispatchObject(*this, "MemberItems", {{L"Count", memberCount}}), result);
    };
    return [this, memberItems](VARIANT& result, EXCEPINFO*) {
        return ReturnObject(new DispatchObject(*this, "Members", {{L"Items", memberItems}}), result);
    };
}

IDispatch* OutlookServer::MakeApplication() {
    return new DispatchObject(
        *this, "Application",
        {{L"GetNameSpace",
          [this](const std::vector<const VARIANT*>& args, VARIANT& result, EXCEPINFO* exception) {
              if (args.size() != 1 || args[0]->vt != VT_BSTR)
                  return HRESULT(DISP_E_TYPEMISMATCH);
              if (lstrcmpiW(args[0]->bstrVal, L"MAPI") != 0)
                  return Raise(exception, L"Unbekannter Namespace");
              auto* nameSpace = new DispatchObject(
                  *this, "NameSpace", {{L"PickFolder", [this](auto&, VARIANT& result, EXCEPINFO*) {
                                            if (!folderPicked) {
                                                result.vt = VT_DISPATCH;
                                                result.pdispVal = nullptr;
                                                return S_OK;
                                            }
                                            return ReturnObject(MakeFolder(), result);
                                        }}});
              return ReturnObject(nameSpace, result);
          }}});
}

IDispatch* OutlookServer::MakeFolder() {
    auto count = [this](auto&, VARIANT& result, EXCEPINFO*) {
        result.vt = VT_I4;
        result.lVal = LONG(items.size());
        return S_OK;
    };
    auto item = [this](const std::vector<const VARIANT*>& args, VARIANT& result, EXCEPINFO* exception) {
        VARIANT index;
        VariantInit(&index);
        if (args.size() != 1 || FAILED(VariantChangeType(&index, const_cast<VARIANT*>(args[0]), 0, VT_I4)))
            return HRESULT(DISP_E_TYPEMISMATCH);
        if (index.lVal < 1 || std::size_t(index.lVal) > items.size())
            return Raise(exception, L"Index außerhalb des Bereichs");
        return ReturnObject(MakeItem(std::size_t(index.lVal - 1)), result);
    };
    return new DispatchObject(
        *this, "Folder",
        {{L"AddressBookName",
          [this](auto&, VARIANT& result, EXCEPINFO*) {
              result.vt = VT_BSTR;
              result.bstrVal = SysAllocStringLen(folderName.data(), UINT(folderName.size()));
              return S_OK;
          }},
         {L"Items", [this, count, item](auto&, VARIANT& result, EXCEPINFO*) {
              return ReturnObject(new DispatchObject(*this, "Items", {{L"Count", count}, {L"Item", item}}),
                                  result);
          }}});
}

IDispatch* OutlookServer::MakeItem(std::size_t index) {
    std::vector<std::pair<std::wstring, DispatchObject::Member>> members;
    for (const auto& [name, answer] : items[index].properties)
        members.push_back({name, [answer](auto&, VARIANT& result, EXCEPINFO* exception) {
                               return answer(result, exception);
                           }});
    return new DispatchObject(*this, "Item" + std::to_string(index + 1), std::move(members));
}

} // namespace duvelin
